// Standard output for `ostrel --usage` typed in a console. A program built
// for the window has no console of its own on Windows, so its output would
// go nowhere: it attaches to the console of the program that started it,
// for the streams that are not redirected. Elsewhere there is nothing to do.
#pragma once

void UseParentConsole();
