#pragma once
// The widget model: retained, engine-neutral interface elements that the
// game's components build, show, hide and fill. One generic renderer in the
// backend draws the tree and feeds pointer and keyboard input back through
// the same calls a test makes (Button::Click, Slider::SetValue, ...).
//
// Ownership: a widget owns its children; a Canvas component owns its root,
// so a scene's interface goes with the scene. Keep raw pointers only to
// widgets of your own tree, and drop them when you remove a child.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/HexTileLayer.h"
#include "platform/Input.h"
#include "platform/Scene.h"

namespace sotka {

class Widget {
public:
    explicit Widget(std::string widgetName = {}) : name(std::move(widgetName)) {}
    virtual ~Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    std::string name;
    bool shown = true;
    // Layout hints for the renderer: a position in the parent's space
    // (pixels from its top-left corner) and a size; 0 means "fit".
    Vec2 position{};
    Vec2 size{};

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

// A panel: a plain container with an optional background picture.
class Panel : public Widget {
public:
    using Widget::Widget;
    Sprite background;
    std::unique_ptr<Widget> CloneSelf() const override;
};

// Text with simple colour markup: <color=#RRGGBB>...</color> or
// <color=name>...</color>.
class Text : public Widget {
public:
    using Widget::Widget;
    std::string text;
    float fontSize = 18;
    std::unique_ptr<Widget> CloneSelf() const override;
};

class Image : public Widget {
public:
    using Widget::Widget;
    Sprite sprite;
    Color color{};
    std::unique_ptr<Widget> CloneSelf() const override;
};

// A button with click listeners that can be added and removed, and a usable
// switch: an unusable or hidden button ignores clicks.
class Button : public Widget {
public:
    using Widget::Widget;
    std::string label;
    Sprite sprite;
    bool interactable = true;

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
    std::string placeholder;
    std::string text;
    bool masked = false;
    bool interactable = true;
    std::size_t characterLimit = 0;  // 0: no limit
    std::vector<std::function<void(const std::string&)>> onValueChanged;
    void SetText(std::string t);
    // What the renderer shows.
    std::string DisplayText() const;
    std::unique_ptr<Widget> CloneSelf() const override;
};

// Lays its shown children out in rows of `columns`.
class Grid : public Widget {
public:
    using Widget::Widget;
    int columns = 1;
    Vec2 cellSize{64, 64};
    std::unique_ptr<Widget> CloneSelf() const override;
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
