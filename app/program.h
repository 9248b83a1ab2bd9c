#pragma once
// The program's start: its names for the desktop, and the windows opened with the files
// of the command line.
#include <QStringList>

// The names under which the desktop knows the program: the application name (the
// window class) and the desktop entry. Window titles stay the bare captions: no
// display name is set, since Qt would append it to every title on X11.
void SetProgramIdentity();

// Keeps memory freed at the top of the heap for the next file instead of handing it
// back to the system: every file's encoder stream takes and frees the same large buffers,
// and taking them back from the system page by page costs a batch of many short files a
// good share of its time. Called once, before the first file.
void KeepFreedMemoryForTheNextFile();

// Creates the six windows, shows the main window and, once the message loop runs, adds
// `files` to the input list one by one, as files picked in the add dialog; a folder
// among them adds the files under it.
void StartProgram(const QStringList &files);
