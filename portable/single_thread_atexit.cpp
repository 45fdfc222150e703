// wasi-libc and Debian's libc++abi for wasm32 are built without threads, and
// so without the hook that registers the destructor of a thread_local object.
// A WebAssembly instance runs one thread for its whole life, so its
// thread_local objects are the program's own and end with it: their
// destructors go to the list that exit runs.
extern "C" int __cxa_atexit(void (*destructor)(void*), void* object, void* dso_handle);

extern "C" int __cxa_thread_atexit(void (*destructor)(void*), void* object, void* dso_handle) {
    return __cxa_atexit(destructor, object, dso_handle);
}
