#include <cstdio>

int main() {
    std::puts("usage: tolvane-tool level SEED DEPTH [--json]");
    return 2;
}
