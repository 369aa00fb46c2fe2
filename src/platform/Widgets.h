#pragma once
// The widget model: retained, engine-neutral interface elements that the
// game's components build, show, hide and fill. One generic renderer in the
// backend draws the tree and feeds pointer and keyboard input back through
// the same calls a test makes (Button::Click, Slider::SetValue, ...).
//
// Ownership: a widget owns its children; a Canvas component owns its root,
// so a scene's interface goes with the scene. Keep raw pointers only to
// widgets of your own tree, and drop them when you remove a child.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/HexTileLayer.h"
#include "platform/Input.h"
#include "platform/Scene.h"

namespace sotka {

// Which point of the parent a widget is placed from; the same point of the
// widget sits there (a BottomRight widget's bottom-right corner sits at the
// parent's bottom-right corner, moved by `position`).
enum class Anchor : std::uint8_t { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

// How a container places its shown children: where their own anchors and
// positions say, or one after another in a column or a row.
enum class Flow : std::uint8_t { Free, Column, Row };

class Widget {
public:
    // One value per widget class, so that the layout and the renderer
    // dispatch on it instead of probing types.
    enum class Kind : std::uint8_t { Container, Panel, Text, Image, Button, Toggle, Slider, Dropdown, TextInput, Grid };

    explicit Widget(std::string widgetName = {}) : name(std::move(widgetName)) {}
    virtual ~Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    virtual Kind kind() const { return Kind::Container; }

    std::string name;
    bool shown = true;
    // Placement in unscaled interface pixels (the layout multiplies by the
    // UI scale): an offset from the anchor point, x to the right and y
    // downward; a size, where 0 means "fit the content".
    Anchor anchor = Anchor::TopLeft;
    Vec2 position{};
    Vec2 size{};
    // For containers: how children are placed, the room between them and
    // round them.
    Flow flow = Flow::Free;
    float gap = 8;
    float padding = 0;
    // Said in a hover card while the pointer rests on the widget.
    std::string hint;
    // A bar along a window edge that stays on screen: the field is fitted
    // into the room such bars leave, so that no control covers a cell.
    bool reservesEdge = false;

    template <class T, class... Args>
    T& Add(Args&&... args) {
        auto w = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *w;
        w->parent_ = this;
        children_.push_back(std::move(w));
        return ref;
    }
    // Adds a deep copy of `prototype` (data, not listeners) as a child.
    Widget& AddCopy(const Widget& prototype);
    void Remove(Widget& child);
    void RemoveAllChildren() { children_.clear(); }

    Widget* parent() const { return parent_; }
    const std::vector<std::unique_ptr<Widget>>& children() const { return children_; }
    // The first descendant with this name, depth first, or null.
    Widget* Find(const std::string& childName) const;
    template <class T>
    T* FindAs(const std::string& childName) const {
        return dynamic_cast<T*>(Find(childName));
    }
    bool ShownInHierarchy() const { return shown && (!parent_ || parent_->ShownInHierarchy()); }

    // A copy of this widget's own data (children are copied by AddCopy).
    virtual std::unique_ptr<Widget> CloneSelf() const;

protected:
    void CopyBaseTo(Widget& into) const;

private:
    Widget* parent_ = nullptr;
    std::vector<std::unique_ptr<Widget>> children_;
};

// A panel: a container with a look. A Clear panel only groups and places
// its children and takes no pointer input of its own; the other styles are
// surfaces that hide what is under them and keep clicks off the field.
class Panel : public Widget {
public:
    enum class Style : std::uint8_t { Clear, Sheet, Inset, Plate };
    using Widget::Widget;
    Kind kind() const override { return Kind::Panel; }
    Style style = Style::Clear;
    Sprite background;
    std::unique_ptr<Widget> CloneSelf() const override;
};

// Text with simple colour markup: <color=#RRGGBB>...</color> or
// <color=name>...</color>.
class Text : public Widget {
public:
    enum class Align : std::uint8_t { Left, Center, Right };
    using Widget::Widget;
    Kind kind() const override { return Kind::Text; }
    std::string text;
    // Unscaled pixels; the layout never makes text smaller than 12 px at
    // 100 %. Text wraps at its width when the width is given.
    float fontSize = 18;
    Align align = Align::Left;
    std::unique_ptr<Widget> CloneSelf() const override;
};

class Image : public Widget {
public:
    using Widget::Widget;
    Kind kind() const override { return Kind::Image; }
    Sprite sprite;
    // Degrees, clockwise on screen.
    float rotation = 0;
    Color color{};
    std::unique_ptr<Widget> CloneSelf() const override;
};

// A button with click listeners that can be added and removed, and a usable
// switch: an unusable or hidden button ignores clicks.
class Button : public Widget {
public:
    // Danger: a button that destroys something (drawn apart from the
    // others); Icon: a picture on paper; Slot: a tool bar slot.
    enum class Style : std::uint8_t { Normal, Danger, Icon, Slot };
    using Widget::Widget;
    Kind kind() const override { return Kind::Button; }
    std::string label;
    Sprite sprite;
    bool interactable = true;
    Style style = Style::Normal;
    // Stands out from its row (the hand tool's slot).
    bool selected = false;
    // A small mark in the corner (a buffed tool's star, a count).
    std::string badge;

    void AddListener(std::function<void()> f) { listeners_.push_back(std::move(f)); }
    void RemoveAllListeners() { listeners_.clear(); }
    std::size_t ListenerCount() const { return listeners_.size(); }
    // A press: false when the button did not react.
    bool Click();
    std::unique_ptr<Widget> CloneSelf() const override;

private:
    std::vector<std::function<void()>> listeners_;
};

class Toggle : public Widget {
public:
    using Widget::Widget;
    Kind kind() const override { return Kind::Toggle; }
    std::string label;
    bool isOn = false;
    bool interactable = true;
    std::vector<std::function<void(bool)>> onValueChanged;
    // Listeners hear only real changes.
    void SetIsOn(bool on);
    // Sets the value without telling anyone (for restoring a state).
    void SetIsOnWithoutNotify(bool on) { isOn = on; }
    std::unique_ptr<Widget> CloneSelf() const override;
};

class Slider : public Widget {
public:
    using Widget::Widget;
    Kind kind() const override { return Kind::Slider; }
    std::string label;
    float minValue = 0;
    float maxValue = 1;
    float value = 0;
    bool interactable = true;
    std::vector<std::function<void(float)>> onValueChanged;
    // Clamped to [minValue, maxValue]; listeners hear only real changes.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    std::unique_ptr<Widget> CloneSelf() const override;
};

class Dropdown : public Widget {
public:
    using Widget::Widget;
    Kind kind() const override { return Kind::Dropdown; }
    std::string label;
    std::vector<std::string> options;
    int value = 0;
    bool interactable = true;
    std::vector<std::function<void(int)>> onValueChanged;
    // An index outside the options is refused.
    void SetValue(int index);
    void SetValueWithoutNotify(int index);
    std::unique_ptr<Widget> CloneSelf() const override;
};

// A one-line text input. A masked input shows one dot per character; its
// text is never drawn or logged.
class TextInput : public Widget {
public:
    using Widget::Widget;
    Kind kind() const override { return Kind::TextInput; }
    std::string placeholder;
    std::string text;
    bool masked = false;
    bool interactable = true;
    std::size_t characterLimit = 0;  // 0: no limit
    std::vector<std::function<void(const std::string&)>> onValueChanged;
    // Set by the game to give this input the keyboard; the interface takes
    // it at its next layout, once the input is on screen and usable.
    bool focusRequested = false;
    // The player ended the editing with Enter; listeners hear the text.
    std::vector<std::function<void(const std::string&)>> onEndEdit;
    void SetText(std::string t);
    void EndEdit();
    // What the renderer shows.
    std::string DisplayText() const;
    std::unique_ptr<Widget> CloneSelf() const override;
};

// Lays its shown children out in rows of `columns`.
class Grid : public Widget {
public:
    using Widget::Widget;
    Kind kind() const override { return Kind::Grid; }
    int columns = 1;
    Vec2 cellSize{64, 64};
    std::unique_ptr<Widget> CloneSelf() const override;
};

// A component that takes the pointer away from every canvas on its object
// and below it while `pointerHitTesting` is off (an action running).
class PointerHitGate {
public:
    virtual ~PointerHitGate() = default;
    bool pointerHitTesting = true;
};

// A scene's interface: the root of a widget tree, drawn by the backend in
// sorting order over the field.
class Canvas final : public Component {
public:
    Panel root{"Canvas"};
    int sortingOrder = 0;
    // Whether the interface takes pointer input; switched off while an
    // action runs so that no button reacts.
    bool pointerHitTesting = true;
};

}  // namespace sotka
