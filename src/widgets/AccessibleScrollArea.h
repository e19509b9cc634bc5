#pragma once

namespace kalvory::AccessibleScrollArea {

// How scroll areas appear to screen readers and automation.
//
// Qt's own description lists a scroll area's scroll bars only while they are visible, and hands out
// child N without checking N against that list. A client that counted the children and asks for
// one a moment later, after a scroll bar went out of sight (the page holding the area was switched
// away), makes Qt read past the end of the list, and the application crashes: seen when History
// opened while a screen reader was still reading the counter page. This description lists the
// area's child widgets as they are, seen or not, and answers an index out of range with nothing.
//
// The factory installed last is asked first, and QApplication installs Qt's own: call this once
// the QApplication exists. Later calls do nothing.
void install();

} // namespace kalvory::AccessibleScrollArea
