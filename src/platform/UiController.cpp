/*
 * Input is matched against layout_, the list of placed widgets that Layout() builds each frame and
 * layout() builds again once stale_ is set. A left press records its widget in pressed_, and a
 * release on the same widget goes through Activate() to the widget's own call, while sliders and
 * text inputs already react to the press. Until the first Layout() call engine_ is null and the
 * list is empty, so nothing can be hit.
 */
#include "platform/UiController.h"

#include <algorithm>
#include <cmath>

#include "platform/Scene.h"

namespace sotka {

// Works in window pixels. Dividing fontPx by 18 gives back the interface scale, because
// Walker::Place sets it to 18 * scale for controls: at scale 1.5 it is 27 and the switch measures
// 69 by 39.
ControlParts PartsOf(const PlacedWidget& placed, const ITextMetrics& metrics) {
    const Rect r = placed.rect;
    const Widget& w = *placed.widget;
    const std::string* label = nullptr;
    switch (w.kind()) {
        case Widget::Kind::Slider:
            label = &static_cast<const Slider&>(w).label;
            break;
        case Widget::Kind::Dropdown:
            label = &static_cast<const Dropdown&>(w).label;
            break;
        case Widget::Kind::Toggle: {
            // The switch first, its label after it.
            const float sw = std::round(46 * placed.fontPx / 18), sh = std::round(26 * placed.fontPx / 18);
            const Rect body{r.x, std::round(r.y + (r.h - sh) / 2), sw, sh};
            const float gap = std::round(12 * placed.fontPx / 18);
            return {{body.Right() + gap, r.y, std::max(0.0f, r.w - sw - gap), r.h}, body};
        }
        default:
            return {{}, r};
    }
    if (!label || label->empty()) return {{}, r};
    // A label takes what it needs, but never the body's room: the knob and
    // the box keep at least half the width, and the label never sits under
    // them.
    const float need = metrics.Measure(*label, placed.fontPx, 0).x + std::round(12 * placed.fontPx / 18);
    // The measured need is held between 30 % and 50 % of the control. In a control 400 wide a need
    // of 72 becomes 120 and a need of 312 is cut to 200, leaving a body of 280 or 200.
    const float labelW = std::min(std::max(need, r.w * 0.3f), r.w * 0.5f);
    return {{r.x, r.y, labelW, r.h}, {r.x + labelW, r.y, r.w - labelW, r.h}};
}

UiController::UiController(const ITextMetrics& metrics) : metrics_(metrics) {
    popup_.style = Panel::Style::Sheet;
    popup_.flow = Flow::Column;
    popup_.padding = 4;
    popup_.gap = 2;
    popup_.shown = false;
    card_.style = Panel::Style::Sheet;
    card_.padding = 8;
    card_.shown = false;
    cardText_ = &card_.Add<Text>("HintText");
    cardText_->fontSize = 16;
}

// The order matters: focus requests and hover are read from the fresh rectangles, the overlays are
// decided from the hover, and the second Relayout() places them.
void UiController::Layout(Engine& engine, Vec2 window, float scale, double now) {
    engine_ = &engine;
    window_ = window;
    scale_ = scale;
    now_ = now;
    Relayout();
    for (const PlacedWidget& p : layout_.items)
        if (p.widget->kind() == Widget::Kind::TextInput) {
            auto* input = static_cast<TextInput*>(p.widget);
            // A request on an input that cannot be used stays set and is granted on a later frame,
            // once it can.
            if (!input->focusRequested || p.disabled || !input->interactable) continue;
            input->focusRequested = false;
            focused_ = input;
        }
    UpdateHover();
    // The overlays sit on top of the canvases: the whole tree is laid out
    // again only on a frame that shows one (or has just hidden one).
    const bool hadOverlay = popup_.shown || card_.shown;
    RebuildOverlays();
    if (hadOverlay || popup_.shown || card_.shown || stale_) Relayout();
}

const UiLayout& UiController::layout() {
    if (stale_) Relayout();
    return layout_;
}

// Replaces layout_ whole, so a PlacedWidget pointer or reference taken before this call must not
// be used after it.
void UiController::Relayout() {
    stale_ = false;
    if (!engine_) return;
    // The popup and the card are overlays; the card never takes the
    // pointer, so it cannot hide the widget it explains.
    Panel* overlays[] = {&popup_, &card_};
    std::vector<Widget*> extra;
    for (Panel* p : overlays)
        if (p->shown) extra.push_back(p);
    layout_ = LayoutCanvases(CollectCanvases(*engine_), window_, scale_, metrics_);
    // Overlays are placed by hand: they follow the pointer or their drop-down.
    for (Widget* o : extra) {
        // An overlay's size is in unscaled pixels but its position is already in window pixels, so
        // only the size is scaled.
        const Vec2 s = [&] {
            Vec2 f = FitSize(*o, metrics_, scale_);
            if (o->size.x > 0) f.x = o->size.x;
            if (o->size.y > 0) f.y = o->size.y;
            return Vec2{std::round(f.x * scale_), std::round(f.y * scale_)};
        }();
        Rect r{o->position.x, o->position.y, s.x, s.y};
        r.x = std::max(0.0f, std::min(r.x, window_.x - r.w));
        r.y = std::max(0.0f, std::min(r.y, window_.y - r.h));
        PlacedWidget p;
        p.widget = o;
        p.rect = r;
        p.clip = {0, 0, window_.x, window_.y};
        p.depth = 1;
        p.canvasOrder = 1 << 20;
        p.takesPointer = o == &popup_;
        // UiLayout::At() walks the items from the back, so adding the overlays after the canvases
        // is what lets an open list win the pointer.
        layout_.items.push_back(p);
        // Children: a column of options or the one hint text.
        const float pad = o->padding * scale_;
        float y = r.y + pad;
        for (const auto& c : o->children()) {
            if (!c->shown) continue;
            Vec2 cs = FitSize(*c, metrics_, scale_);
            if (c->size.x > 0) cs.x = c->size.x;
            cs = {std::round(cs.x * scale_), std::round(cs.y * scale_)};
            if (c->kind() == Widget::Kind::Button) cs.x = r.w - 2 * pad;
            PlacedWidget cp;
            cp.widget = c.get();
            cp.rect = {r.x + pad, y, cs.x, cs.y};
            cp.clip = r;
            cp.depth = 2;
            cp.canvasOrder = p.canvasOrder;
            cp.takesPointer = o == &popup_;
            cp.fontPx = c->kind() == Widget::Kind::Text ? std::max(static_cast<Text&>(*c).fontSize, kMinFontPx) * scale_
                                                        : 18 * scale_;
            layout_.items.push_back(cp);
            y += cs.y + o->gap * scale_;
        }
    }
}

// Compares addresses without reading through w, so it may be asked about a destroyed widget. A
// hidden widget is not in the layout and counts as gone too.
bool UiController::Alive(const Widget* w) {
    if (!w) return false;
    return layout().Find(w) != nullptr;
}

bool UiController::PointerOverUi() const { return layout_.At(pointer_) != nullptr; }

bool UiController::WantsKeyboard() const { return focused_ != nullptr; }

// Leaves hovered_ null or pointing at a widget of the layout just built, which is why
// RebuildOverlays() can read its hint right afterwards.
void UiController::UpdateHover() {
    const PlacedWidget* hit = layout_.At(pointer_);
    Widget* now = hit ? hit->widget : nullptr;
    // The innermost widget with a hint explains the place: a day inside the
    // calendar, a slot inside a bar. Only what lies in front of the widget
    // under the pointer counts, then that widget and its parents; whatever
    // a panel covers says nothing.
    if (hit) {
        Widget* withHint = nullptr;
        const auto hitIndex = static_cast<std::size_t>(hit - layout_.items.data());
        // The countdown includes the hit itself: with 5 items and a hit at index 3 it looks at 4,
        // then 3. Items in front are ones At() passed over because they take no pointer.
        for (std::size_t i = layout_.items.size(); i-- > hitIndex;) {
            const PlacedWidget& p = layout_.items[i];
            if (p.widget->hint.empty() || !p.rect.Intersect(p.clip).Contains(pointer_)) continue;
            withHint = p.widget;
            break;
        }
        for (Widget* w = hit->widget; !withHint && w; w = w->parent())
            if (!w->hint.empty()) withHint = w;
        if (withHint) now = withHint;
    }
    // Moving about inside one widget keeps the old start time, so the delay counts from entering
    // it.
    if (now != hovered_) {
        hovered_ = now;
        hoverSince_ = now_;
    }
}

void UiController::RebuildOverlays() {
    const bool showCard = hovered_ && !hovered_->hint.empty() && !pressed_ && !open_ && now_ - hoverSince_ >= hintDelay;
    if (!showCard) {
        card_.shown = false;
        cardFor_.clear();
        return;
    }
    if (cardFor_ != hovered_->hint) {
        cardFor_ = hovered_->hint;
        cardText_->text = hovered_->hint;
        cardText_->size = {};
        // Long hints wrap at a readable width.
        const Vec2 m = metrics_.Measure(cardFor_, cardText_->fontSize * scale_, 0);
        // A width of 340 with height 0 makes FitSize() wrap the text there and find the height
        // itself; shorter hints keep their natural width.
        if (m.x > 340 * scale_) cardText_->size = {340, 0};
    }
    card_.shown = true;
    // Below and to the right of the pointer, clear of its picture.
    card_.position = {pointer_.x + 18 * scale_, pointer_.y + 22 * scale_};
}

void UiController::CloseDropdown() {
    open_ = nullptr;
    popup_.shown = false;
    popup_.RemoveAllChildren();
    stale_ = true;
}

// `placed` refers into layout_, so nothing here may rebuild the layout while it is in use;
// CloseDropdown() only marks it stale.
void UiController::OpenDropdown(Dropdown& d, const PlacedWidget& placed) {
    CloseDropdown();
    open_ = &d;
    const ControlParts parts = PartsOf(placed, metrics_);
    // The buttons keep the order of the options, since Activate() finds the chosen value by
    // counting children.
    for (int i = 0; i < static_cast<int>(d.options.size()); ++i) {
        Button& option = popup_.Add<Button>("Option" + std::to_string(i));
        option.label = d.options[static_cast<std::size_t>(i)];
        option.style = Button::Style::Icon;
        option.selected = i == d.value;
    }
    popup_.size = {parts.body.w / scale_, 0};
    popup_.position = {parts.body.x, parts.body.Bottom() + 2};
    // A list that would leave the window opens upward instead.
    const float h = FitSize(popup_, metrics_, scale_).y * scale_;
    // Three options need 3 * 44 + 2 * 2 + 2 * 4 = 144 pixels at scale 1. Below a box from 640 to
    // 680 in a window 720 high they would end at 826, so the list starts at 640 - 2 - 144 = 494.
    if (parts.body.Bottom() + 2 + h > window_.y) popup_.position.y = std::max(0.0f, parts.body.y - 2 - h);
    popup_.shown = true;
    stale_ = true;
}

// The knob's centre stays half a knob inside either end. For a body 280 by 40 the knob is 20 wide
// and travels 260, so a pointer 140 pixels in gives (140 - 10) / 260 = 0.5.
void UiController::SetSliderFrom(Slider& s, const PlacedWidget& placed, float x) {
    const Rect body = PartsOf(placed, metrics_).body;
    const float knob = body.h * 0.5f;
    const float t = std::clamp((x - body.x - knob / 2) / std::max(1.0f, body.w - knob), 0.0f, 1.0f);
    float v = s.minValue + t * (s.maxValue - s.minValue);
    // Whole-number ranges move in whole steps.
    if (s.maxValue - s.minValue >= 2) v = std::round(v);
    if (v != s.value) {
        s.SetValue(v);
        stale_ = true;
    }
}

bool UiController::PointerMove(Vec2 p) {
    pointer_ = p;
    if (dragging_) {
        if (!Alive(dragging_)) {
            dragging_ = nullptr;
        } else {
            SetSliderFrom(*dragging_, *layout().Find(dragging_), p.x);
            return true;
        }
    }
    const bool over = layout().At(p) != nullptr;
    // A press that began on the interface also claims the moves that follow it, even over the
    // field, until its release.
    return over || pressOnUi_[0] || pressOnUi_[1] || pressOnUi_[2];
}

void UiController::Activate(Widget& w, Vec2 p) {
    const PlacedWidget* placed = layout().Find(&w);
    if (!placed || placed->disabled) return;
    stale_ = true;
    // Options of the open list belong to the controller itself.
    if (w.parent() == &popup_) {
        // Target and index are taken first, because CloseDropdown() clears open_ and removes w
        // with the other options. Alive() then looks for the drop-down in a new layout.
        Dropdown* target = open_;
        int index = 0;
        for (const auto& c : popup_.children()) {
            if (c.get() == &w) break;
            ++index;
        }
        CloseDropdown();
        if (target && Alive(target)) target->SetValue(index);
        return;
    }
    switch (w.kind()) {
        case Widget::Kind::Button:
            static_cast<Button&>(w).Click();
            break;
        case Widget::Kind::Toggle: {
            auto& t = static_cast<Toggle&>(w);
            t.SetIsOn(!t.isOn);
            break;
        }
        case Widget::Kind::Dropdown:
            if (open_ == &w)
                CloseDropdown();
            else
                OpenDropdown(static_cast<Dropdown&>(w), *placed);
            break;
        default:
            break;
    }
    (void)p;
}

bool UiController::PointerButton(sotka::PointerButton button, bool down, Vec2 p) {
    pointer_ = p;
    const auto b = static_cast<std::size_t>(button);
    const PlacedWidget* hit = layout().At(p);
    if (down) {
        pressOnUi_[b] = hit != nullptr;
        if (button != PointerButton::Left) return hit != nullptr;
        // A press outside the open list closes it and does nothing else.
        if (open_ && (!hit || hit->widget->parent() != &popup_)) {
            const bool onItsBox = hit && hit->widget == open_;
            CloseDropdown();
            if (!onItsBox) {
                // The press may have landed on the bare field; marking it as taken keeps its
                // release from the game as well.
                pressOnUi_[b] = true;
                pressed_ = nullptr;
                return true;
            }
            // With no pressed widget the release activates nothing, so a click on the box of an
            // open list does not open it again.
            pressed_ = nullptr;
            return true;
        }
        if (focused_ && (!hit || hit->widget != focused_)) focused_ = nullptr;
        pressed_ = hit ? hit->widget : nullptr;
        if (hit && !hit->disabled) {
            if (hit->widget->kind() == Widget::Kind::Slider) {
                dragging_ = static_cast<Slider*>(hit->widget);
                SetSliderFrom(*dragging_, *hit, p.x);
            } else if (hit->widget->kind() == Widget::Kind::TextInput) {
                focused_ = static_cast<TextInput*>(hit->widget);
            }
        }
        return hit != nullptr;
    }
    const bool took = pressOnUi_[b];
    pressOnUi_[b] = false;
    if (button != PointerButton::Left) return took || hit != nullptr;
    dragging_ = nullptr;
    // Cleared before Activate(), so pressed_ is not left pointing at a widget that its listener
    // removes.
    Widget* pressed = pressed_;
    pressed_ = nullptr;
    // A click is a press and a release on the same widget.
    if (took && pressed && hit && hit->widget == pressed && Alive(pressed)) Activate(*pressed, p);
    // A left release follows its press: one that began on the field is not taken, even when it
    // ends over a panel.
    return took;
}

bool UiController::Wheel(float) {
    // The wheel over a panel scrolls nothing of the field's tools.
    return layout().At(pointer_) != nullptr;
}

bool UiController::KeyDown(UiKey key) {
    if (open_ && key == UiKey::Escape) {
        CloseDropdown();
        return true;
    }
    if (!focused_) return false;
    if (!Alive(focused_)) {
        focused_ = nullptr;
        return false;
    }
    switch (key) {
        case UiKey::Backspace: {
            std::string t = focused_->text;
            // Back one code point.
            while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) t.pop_back();
            // The loop above has dropped the UTF-8 continuation bytes, and this drops the lead
            // byte. For the bytes 61 D1 8F, 8F goes first, then D1, and 61 stays.
            if (!t.empty()) t.pop_back();
            focused_->SetText(std::move(t));
            break;
        }
        case UiKey::Enter: {
            TextInput* input = focused_;
            // Focus is dropped first, so focused_ is not left behind if the input goes away during
            // EndEdit(). Escape and Tab do not call EndEdit().
            focused_ = nullptr;
            input->EndEdit();
            break;
        }
        case UiKey::Escape:
        case UiKey::Tab:
            focused_ = nullptr;
            break;
    }
    stale_ = true;
    return true;
}

bool UiController::TextTyped(std::string_view utf8) {
    if (!focused_ || !Alive(focused_)) return false;
    if (!focused_->interactable) return true;
    std::string t = focused_->text;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t len = 1;
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        // A limit of 0 means none. Characters are counted, not bytes: with a limit of 5 and four
        // Cyrillic letters present, typing two more adds the first and drops the second.
        if (focused_->characterLimit > 0) {
            std::size_t chars = 0;
            for (unsigned char ch : t)
                if ((ch & 0xC0) != 0x80) ++chars;
            if (chars >= focused_->characterLimit) break;
        }
        t.append(utf8.substr(i, len));
        i += len;
    }
    focused_->SetText(std::move(t));
    stale_ = true;
    return true;
}

}  // namespace sotka
