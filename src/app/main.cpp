#include <cstdio>

int main() {
    std::puts("Tolvane: the game window arrives with the presentation layer.");
    return 0;
}
