// Plain models of the window's controls. The core reads and writes them; the window renders
// them and feeds the operator's input back; tests assert on them.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace vexlon {

struct Control {
    bool visible = true;
    bool enabled = true;
};

struct CheckBox : Control {
    bool checked = false;
};

struct Edit : Control {
    std::string text;
    int maxLength = 0;  // 0: no limit
};

struct SpinEdit : Control {
    int value = 0;
    int minValue = 0;
    int maxValue = 0;
    int increment = 1;
};

struct RadioGroup : Control {
    int itemIndex = 0;
};

struct Label : Control {
    std::string caption;
};

// A list of texts with one selected entry (-1: none).
struct ListBox : Control {
    std::vector<std::string> items;
    int itemIndex = -1;
};

struct Button : Control {};
struct MenuItem : Control {};

// A progress gauge: a position between 0 and its maximum, blue or red; a held channel's gauge
// shows that instead, with its caption in place of the percentage.
struct Gauge : Control {
    int maxValue = 100;
    int progress = 0;
    bool red = false;
    int top = 0;
    bool held = false;
    std::string caption;  // empty: the percentage

    void SetProgress(int position) { progress = std::clamp(position, 0, std::max(maxValue, 0)); }
    void SetMax(int maximum) {
        maxValue = maximum;
        if (progress > maxValue) progress = std::max(maxValue, 0);
    }
    void Fill() { progress = std::max(maxValue, 0); }
};

// The port list: kept in ascending text order by the list itself.
struct ComboBox : Control {
    std::vector<std::string> items;
    std::string text;

    void Clear() { items.clear(); }
    void AddSorted(const std::string& item) {
        items.insert(std::upper_bound(items.begin(), items.end(), item), item);
    }
};

}  // namespace vexlon
