#pragma once

#include <span>

class QTreeView;

// Makes a tree view behave as the program's report-style lists do: flat rows, one row
// selected at a time across all columns, no editing, a context menu the owner shows, and
// the given column widths in pixels.
void SetUpListControl(QTreeView &view, std::span<const int> columnWidths);
