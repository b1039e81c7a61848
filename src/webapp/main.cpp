/*
 * Hands control to webapp::Main and returns its result as exit status.
 */
#include "webapp/entry.h"

int main() { return webapp::Main(); }
