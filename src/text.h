#pragma once

// Text helpers every room may use: lines as DOS text files give them.

// Removes one newline at the end of the text, in place, also when it is
// the only character; returns the text.
char* strip_newline(char* text);

// Upper-cases the ASCII letters "a" to "z" of the text, in place; no other
// byte changes. Returns the text.
char* upper_case(char* text);
