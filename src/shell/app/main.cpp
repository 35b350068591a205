// The engine executable.
#include "shell/app/app.h"

int main() { return GameMain(); }
