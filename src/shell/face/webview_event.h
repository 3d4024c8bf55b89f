// Events that the shell reports from a web view to the webview-event hook: the four
// steps of a drag and drop over the window. The shell builds these values; the
// program only reads them.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace trelvo::shell {

// Where the pointer is, in the window's physical pixels.
struct Position {
    double x { 0 };
    double y { 0 };
    bool operator==(const Position&) const = default;
};

// Paths are file-system paths as bytes, in the order the desktop delivered them.
struct DragEnter {
    std::vector<std::string> paths;
    Position position;
    bool operator==(const DragEnter&) const = default;
};

struct DragOver {
    Position position;
    bool operator==(const DragOver&) const = default;
};

struct DragDrop {
    std::vector<std::string> paths;
    Position position;
    bool operator==(const DragDrop&) const = default;
};

struct DragLeave {
    bool operator==(const DragLeave&) const = default;
};

using DragDropEvent = std::variant<DragEnter, DragOver, DragDrop, DragLeave>;

// A web-view event; drag and drop is the only kind the shell reports.
struct WebViewEvent {
    DragDropEvent drag_drop;
};

} // namespace trelvo::shell
