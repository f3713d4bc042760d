// Preloaded into the AddressSanitizer runs of tools/sanitize.sh: no library is unloaded,
// so that the leak check at exit still knows which library made each block (SDL and EGL
// unload the GL driver before that otherwise, and its blocks would come from nowhere).
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
