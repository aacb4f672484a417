#include "Console.h"

// A terminal's program inherits its streams.
void UseParentConsole() {}
