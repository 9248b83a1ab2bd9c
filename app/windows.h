#pragma once
// The six windows of the program, each created once, hidden, and reached through its
// global: Haupt, FormWavInfo, FormOptions, FormAbout, FormTagEditor, FormProgress.

// Creates the six windows in that order; the main window's creation handler runs
// before the other five exist.
void CreateWindows();
// Destroys them at the end of the program, last created first.
void DestroyWindows();
