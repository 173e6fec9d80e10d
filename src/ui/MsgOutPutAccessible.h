#pragma once
// What assistive technology sees of the output pane: an editable multi-line
// text field named "Build output", with its whole text, ranges of it, the
// caret and the selection. The pane itself tells the accessibility bus when
// text is added or removed.

// Makes Qt's accessibility ask us for the pane's interface. Safe to call any
// number of times; user-interface thread only.
void InstallOutputAccessibility();
