namespace mirt::platform { int Placeholder() { return 0; } }
