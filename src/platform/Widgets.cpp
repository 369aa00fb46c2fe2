/*
 * Copies, searches and prunes widget trees, and changes the values of controls while telling their
 * listeners. A copy starts in AddCopy, which asks each prototype for its own data through the
 * virtual CloneSelf and walks the children itself. The notifying setters store the new value first
 * and call the listeners afterwards, inside the same call, so a listener that reads the control
 * sees the new state.
 */
#include "platform/Widgets.h"

#include <algorithm>

namespace sotka {

// parent_ and children_ are left out because AddCopy links the copy into its new place. A base
// field added later must be listed here too, or copies get its default.
void Widget::CopyBaseTo(Widget& into) const {
    into.name = name;
    into.shown = shown;
    into.anchor = anchor;
    into.position = position;
    into.size = size;
    into.flow = flow;
    into.gap = gap;
    into.padding = padding;
    into.hint = hint;
    into.reservesEdge = reservesEdge;
}

std::unique_ptr<Widget> Widget::CloneSelf() const {
    auto w = std::make_unique<Widget>();
    CopyBaseTo(*w);
    return w;
}

// The copied subtree is complete before children_ grows, so even copying a widget into itself
// ends: the loop walks the children it had before the new one joined.
Widget& Widget::AddCopy(const Widget& prototype) {
    std::unique_ptr<Widget> copy = prototype.CloneSelf();
    copy->parent_ = this;
    for (const auto& child : prototype.children_) copy->AddCopy(*child);
    children_.push_back(std::move(copy));
    return *children_.back();
}

// A match is destroyed with its whole subtree, which leaves `child` dangling. Only direct children
// are compared; for a deeper widget nothing happens.
void Widget::Remove(Widget& child) {
    std::erase_if(children_, [&](const std::unique_ptr<Widget>& w) { return w.get() == &child; });
}

// A child's whole branch is searched before its next sibling, so a deep match in an earlier branch
// wins over a direct child further on. The widget itself is not tested.
Widget* Widget::Find(const std::string& childName) const {
    for (const auto& c : children_) {
        if (c->name == childName) return c.get();
        if (Widget* deeper = c->Find(childName)) return deeper;
    }
    return nullptr;
}

// Each kind copies its own fields; listeners stay with the original.
template <class T>
static std::unique_ptr<Widget> CloneAs(const T& self, void (*fill)(const T&, T&)) {
    auto w = std::make_unique<T>();
    fill(self, *w);
    return w;
}

std::unique_ptr<Widget> Panel::CloneSelf() const {
    // Naming the type lets the capture-free lambda convert to the function pointer. It is written
    // inside the member because CopyBaseTo is protected, out of reach of the free template.
    return CloneAs<Panel>(*this, [](const Panel& a, Panel& b) {
        a.CopyBaseTo(b);
        b.style = a.style;
        b.background = a.background;
    });
}

std::unique_ptr<Widget> Text::CloneSelf() const {
    return CloneAs<Text>(*this, [](const Text& a, Text& b) {
        a.CopyBaseTo(b);
        b.text = a.text;
        b.fontSize = a.fontSize;
        b.align = a.align;
    });
}

std::unique_ptr<Widget> Image::CloneSelf() const {
    return CloneAs<Image>(*this, [](const Image& a, Image& b) {
        a.CopyBaseTo(b);
        b.sprite = a.sprite;
        b.color = a.color;
        b.rotation = a.rotation;
    });
}

bool Button::Click() {
    if (!interactable || !ShownInHierarchy()) return false;
    // A listener may replace the listeners (a shop re-binding its offer).
    const auto listeners = listeners_;
    // Only locals are used from here on, so the loop does not depend on the button still being in
    // the tree.
    for (const auto& f : listeners) f();
    return true;
}

std::unique_ptr<Widget> Button::CloneSelf() const {
    return CloneAs<Button>(*this, [](const Button& a, Button& b) {
        a.CopyBaseTo(b);
        b.label = a.label;
        b.sprite = a.sprite;
        b.interactable = a.interactable;
        b.style = a.style;
        b.selected = a.selected;
        b.badge = a.badge;
    });
}

void Toggle::SetIsOn(bool on) {
    // A listener that sets the same value again ends here instead of starting another round.
    if (on == isOn) return;
    isOn = on;
    for (const auto& f : onValueChanged) f(on);
}

std::unique_ptr<Widget> Toggle::CloneSelf() const {
    return CloneAs<Toggle>(*this, [](const Toggle& a, Toggle& b) {
        a.CopyBaseTo(b);
        b.label = a.label;
        b.isOn = a.isOn;
        b.interactable = a.interactable;
    });
}

// std::clamp needs minValue <= maxValue, so the range must be in order before a value is set.
void Slider::SetValueWithoutNotify(float v) { value = std::clamp(v, minValue, maxValue); }

void Slider::SetValue(float v) {
    const float old = value;
    SetValueWithoutNotify(v);
    // Compared after clamping: at value 1 in a range of 0 to 1, SetValue(5) stays at 1 and no
    // listener runs.
    if (value != old)
        for (const auto& f : onValueChanged) f(value);
}

std::unique_ptr<Widget> Slider::CloneSelf() const {
    return CloneAs<Slider>(*this, [](const Slider& a, Slider& b) {
        a.CopyBaseTo(b);
        b.label = a.label;
        b.minValue = a.minValue;
        b.maxValue = a.maxValue;
        b.value = a.value;
        b.interactable = a.interactable;
    });
}

void Dropdown::SetValueWithoutNotify(int index) {
    // With no options every index is refused and the old value stays, so fill the options first.
    if (index >= 0 && index < static_cast<int>(options.size())) value = index;
}

void Dropdown::SetValue(int index) {
    if (index < 0 || index >= static_cast<int>(options.size()) || index == value) return;
    value = index;
    for (const auto& f : onValueChanged) f(index);
}

std::unique_ptr<Widget> Dropdown::CloneSelf() const {
    return CloneAs<Dropdown>(*this, [](const Dropdown& a, Dropdown& b) {
        a.CopyBaseTo(b);
        b.label = a.label;
        b.options = a.options;
        b.value = a.value;
        b.interactable = a.interactable;
    });
}

void TextInput::EndEdit() {
    // A listener may remove this input.
    const auto listeners = onEndEdit;
    // Listeners take the text by reference, so it is copied too; the member would go with a
    // removed input.
    const std::string t = text;
    for (const auto& f : listeners) f(t);
}

void TextInput::SetText(std::string t) {
    if (characterLimit > 0) {
        // Cut at a character boundary, never inside a UTF-8 sequence.
        std::size_t chars = 0, i = 0;
        // With a limit of 2, "añb" moves i to 1, then to 3 past both bytes of ñ, and the cut
        // leaves "añ".
        while (i < t.size() && chars < characterLimit) {
            ++i;
            while (i < t.size() && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) ++i;
            ++chars;
        }
        t.resize(i);
    }
    // Compared after the cut, so a character appended to a full input changes nothing and no
    // listener runs.
    if (t == text) return;
    text = std::move(t);
    for (const auto& f : onValueChanged) f(text);
}

std::string TextInput::DisplayText() const {
    if (!masked) return text;
    std::string dots;
    // Continuation bytes (10xxxxxx) add no dot: "añ" is three bytes but gives two dots.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) dots += "•";
    return dots;
}

std::unique_ptr<Widget> TextInput::CloneSelf() const {
    return CloneAs<TextInput>(*this, [](const TextInput& a, TextInput& b) {
        a.CopyBaseTo(b);
        b.placeholder = a.placeholder;
        b.text = a.text;
        b.masked = a.masked;
        b.interactable = a.interactable;
        b.characterLimit = a.characterLimit;
    });
}

std::unique_ptr<Widget> Grid::CloneSelf() const {
    return CloneAs<Grid>(*this, [](const Grid& a, Grid& b) {
        a.CopyBaseTo(b);
        b.columns = a.columns;
        b.cellSize = a.cellSize;
    });
}

}  // namespace sotka
