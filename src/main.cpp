// Placeholder entry point until the shell's start-up sequence lands.
int main() { return 0; }
