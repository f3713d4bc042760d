namespace mirt { int Placeholder2() { return 0; } }
