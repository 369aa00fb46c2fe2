/*
 * Draws the game's widget trees through ImGui and decides which SDL events belong to the
 * interface. HandleEvent records pointer and button state, which BeginFrame hands to ImGui.
 * Prepare then walks the visible canvases, measuring and drawing each widget in one recursive
 * pass, and returns a hash of the result, while Render sends that result to SDL. Widget listeners
 * do not run during the walk: it queues their calls and Finish runs them, because a listener may
 * change the very tree being walked. The order within a frame is therefore Prepare, Render,
 * Finish, which Draw does in one go.
 */
#include "backend/sdl/WidgetRenderer.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "backend/sdl/SpriteSource.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/Widgets.h"
#include "ui/UIScript.h"

namespace sotka {

namespace {

// DejaVu Sans covers Cyrillic and the typographic marks the game's texts use.
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Labels of controls start from this size, and FrameHeight adds the theme's padding to it. FontFor
// switches to the large bake above this size plus 4, so a 22 px text still uses the small one.
constexpr float kFontSize = 18.0f;
// Large texts (titles) get their own bake so that they stay crisp.
constexpr float kLargeFontSize = 30.0f;

// The farm palette: cream paper, soil browns, leaf greens.
constexpr ImU32 Rgb(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }
constexpr ImU32 kInk = Rgb(62, 42, 26);
constexpr ImU32 kInkFaded = Rgb(122, 108, 88);
constexpr ImU32 kCream = Rgb(246, 236, 210);
constexpr ImU32 kCreamInset = Rgb(234, 219, 184);
constexpr ImU32 kSoil = Rgb(139, 94, 60);
constexpr ImU32 kSoilDark = Rgb(96, 62, 36);
// Alpha 90 of 255 lets about two thirds of the field show through the shadow.
constexpr ImU32 kShadow = Rgb(50, 32, 18, 90);
constexpr ImU32 kLeaf = Rgb(106, 154, 58);
constexpr ImU32 kLeafLight = Rgb(126, 176, 74);
constexpr ImU32 kLeafDark = Rgb(80, 122, 40);
constexpr ImU32 kLeafEdge = Rgb(58, 92, 30);
constexpr ImU32 kButtonText = Rgb(255, 249, 232);
constexpr ImU32 kDisabled = Rgb(190, 180, 158);
constexpr ImU32 kDisabledEdge = Rgb(150, 140, 120);
constexpr ImU32 kTextPlate = Rgb(246, 236, 210, 200);

constexpr float kRounding = 10.0f;
// The margin on all four sides of a stacked container. ChildrenExtent reserves it and DrawChildren
// skips it, so both must go on using the same padding and gap or the last child would leave its
// sheet.
constexpr float kPadding = 16.0f;
constexpr float kStackGap = 10.0f;
// Taken off the width and height of a grid child without a size of its own. The distance from cell
// to cell stays the full cell size, so neighbours end up 4 px apart.
constexpr float kGridGap = 4.0f;
// A sheet of paper reaches this far past its panel's rect, so that content
// placed at the panel's very edge still sits on paper, not on the frame.
constexpr float kSheetMargin = 8.0f;

ImVec4 ToVec4(ImU32 c) { return ImGui::ColorConvertU32ToFloat4(c); }

// Reads red from the top byte and alpha from the lowest, then repacks them in ImGui's own order.
// For example 0xFF8000FF at alpha 0.5 gives red 255, green 128, blue 0 and alpha 127, as the
// fraction is cut off.
ImU32 FromRgba(std::uint32_t rgba, float alpha) {
    const auto a = static_cast<int>(static_cast<float>(rgba & 0xFF) * alpha);
    return IM_COL32((rgba >> 24) & 0xFF, (rgba >> 16) & 0xFF, (rgba >> 8) & 0xFF, a);
}

ImU32 WithAlpha(ImU32 c, float alpha) {
    const auto a = static_cast<ImU32>(static_cast<float>((c >> IM_COL32_A_SHIFT) & 0xFF) * alpha);
    return (c & ~IM_COL32_A_MASK) | (a << IM_COL32_A_SHIFT);
}

// The widgets that handle the pointer themselves. Outside any sheet each of them gets its own
// surface, and in a stacked column those without a width are stretched to the column.
bool IsControl(const Widget& w) {
    return dynamic_cast<const Button*>(&w) || dynamic_cast<const Toggle*>(&w) || dynamic_cast<const Slider*>(&w) ||
           dynamic_cast<const Dropdown*>(&w) || dynamic_cast<const TextInput*>(&w);
}

// Children that all sit at the parent's corner were given no places: the
// renderer stacks them top to bottom instead of piling them up.
bool IsStacked(const Widget& w) {
    if (dynamic_cast<const Grid*>(&w)) return false;
    // Hidden children neither count nor veto. Two shown children at the corner make a stack; hide
    // one of them and the other is simply placed at the corner, without padding.
    int shown = 0;
    for (const auto& c : w.children()) {
        if (!c->shown) continue;
        if (c->position != Vec2{}) return false;
        ++shown;
    }
    return shown >= 2;
}

bool HasShownChildren(const Widget& w) {
    return std::any_of(w.children().begin(), w.children().end(), [](const auto& c) { return c->shown; });
}

}  // namespace

// Holds the ImGui context and all state kept between events and frames. The window, renderer,
// sprite source and log are borrowed, so they must outlive it.
struct WidgetRenderer::Impl {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SpriteSource& sprites;
    ILog& log;
    // Set by Init and null again after Shutdown, which uses that to do nothing when called twice.
    ImGuiContext* context = nullptr;
    ImFont* font = nullptr;
    ImFont* largeFont = nullptr;
    // A member rather than a local of LoadFonts, because the font atlas keeps a pointer to these
    // ranges and reads them when it is built, after LoadFonts has returned.
    ImVector<ImWchar> glyphRanges;
    // True from ImGui::NewFrame to ImGui::Render. It turns a second BeginFrame into a no-op, so a
    // caller may open the frame early and Prepare can still call BeginFrame itself.
    bool frameOpen = false;
    // Whether the last press of each mouse button went to the interface, so
    // that its release goes there too and the game never sees half a click.
    std::array<bool, 8> pressOnUi{};
    // The pointer as the events told it. ImGui's SDL backend would poll the
    // system's mouse instead, which misses pushed and replayed events.
    ImVec2 mousePos{-FLT_MAX, -FLT_MAX};
    // Indexed by ImGui's button number, while pressOnUi is indexed by SDL's. The right button is 1
    // here but 3 there, so the two must not share an index.
    std::array<bool, 3> mouseHeld{};
    // A press and release within one frame must still reach ImGui as a press.
    std::array<bool, 3> mousePressedInFrame{};

    // A listener call waiting for the end of the walk. The widget pointer serves as an identity to
    // search for; it may dangle by the time it is checked and must not be dereferenced before
    // StillDrawn has found it.
    struct Pending {
        const Widget* widget;
        std::function<void()> call;
    };
    // Calls in the order their widgets were drawn. They stay queued until Finish takes them.
    std::vector<Pending> pending;
    // Rebuilt by each Prepare and meant for that walk. RunPending collects a new list instead of
    // reading this one, because an earlier listener may have removed a canvas.
    std::vector<Canvas*> canvases;

    // What the walk carries from a parent to its children.
    struct Ctx {
        bool inSurface = false;  // inside a sheet or control window of its own
        bool takesPointer = true;
        // At 0 the widget stands on the field: a text gets a plate, and a panel becomes a framed
        // sheet with a shadow. From 1 on, texts go without a plate and panels are drawn as flat
        // insets.
        int paperDepth = 0;     // how many panels with paper are around
        float labelColumn = 0;  // width of the side labels of a stacked column
        float alpha = 1.0f;
    };

    Impl(SDL_Window* w, SDL_Renderer* r, SpriteSource& s, ILog& l) : window(w), renderer(r), sprites(s), log(l) {}

    // The context has to be current before the io, the style or either backend is touched. The
    // fonts must be added before the first frame, when the SDL renderer backend builds the atlas
    // and uploads it as a texture.
    void Init() {
        IMGUI_CHECKVERSION();
        context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // no layout file beside the game
        io.LogFilename = nullptr;
        LoadFonts(io);
        ApplyTheme();
        ImGui_ImplSDL2_InitForSDLRenderer(window);
        ImGui_ImplSDLRenderer_Init(renderer);
    }

    void LoadFonts(ImGuiIO& io) {
        ImFontGlyphRangesBuilder builder;
        builder.AddRanges(io.Fonts->GetGlyphRangesCyrillic());
        // Typographic marks of the Russian texts (№ « » — …), the dots of
        // masked inputs, and the arrows, stars, ticks and crosses the HUD's
        // labels use. ImWchar is 16-bit: emoji come as sprites instead.
        static const ImWchar kSymbols[] = {
            0x00A0, 0x00FF,  // Latin-1: « » × °
            0x2000, 0x206F,  // punctuation: — – … •
            0x20A0, 0x20CF,  // currency signs
            0x2100, 0x214F,  // letterlike: №
            0x2190, 0x21FF,  // arrows
            0x25A0, 0x25FF,  // geometric shapes: ▶ ●
            0x2600, 0x26FF,  // symbols: ★ ☀
            0x2700, 0x27BF,  // dingbats: ✓ ✗
            0,
        };
        builder.AddRanges(kSymbols);
        // Merges the overlaps, such as Latin-1, which is in both lists, into one zero-terminated
        // list of range pairs.
        builder.BuildRanges(&glyphRanges);
        // Checked beforehand because ImGui asserts when the font file cannot be opened. The error
        // code keeps exists from throwing if the path cannot be queried; the fallback below then
        // takes over.
        if (std::error_code ec; std::filesystem::exists(kFontPath, ec)) {
            ImFontConfig config;
            config.OversampleH = 2;
            font = io.Fonts->AddFontFromFileTTF(kFontPath, kFontSize, &config, glyphRanges.Data);
            largeFont = io.Fonts->AddFontFromFileTTF(kFontPath, kLargeFontSize, &config, glyphRanges.Data);
        }
        if (!font) {
            log.Warning(std::string("The interface font ") + kFontPath +
                        " is missing; Cyrillic texts will not show (install fonts-dejavu-core)");
            font = io.Fonts->AddFontDefault();
        }
        // Guarantees that FontFor has a font to return for large texts too, at worst the small
        // bake scaled up.
        if (!largeFont) largeFont = font;
        io.FontDefault = font;
    }

    static void ApplyTheme() {
        ImGuiStyle& style = ImGui::GetStyle();
        style.WindowPadding = {10, 8};  // drop-down lists; surfaces set their own
        style.WindowRounding = kRounding;
        style.WindowBorderSize = 0;
        style.ChildBorderSize = 0;
        style.PopupRounding = kRounding;
        style.PopupBorderSize = 2;
        // The vertical 8 matters beyond looks: FrameHeight computes 18 + 2 * 8 = 34 from it, and
        // PlaceControl centres sliders, drop-downs and inputs by that height.
        style.FramePadding = {12, 8};
        style.FrameRounding = 8;
        style.FrameBorderSize = 1;
        style.ItemSpacing = {8, 8};
        style.ItemInnerSpacing = {8, 6};
        style.GrabMinSize = 22;
        style.GrabRounding = 8;
        style.ScrollbarSize = 14;
        style.ScrollbarRounding = 8;
        // Fades what ImGui draws itself between BeginDisabled and EndDisabled. Buttons and toggles
        // are painted by hand and apply their own factors, so changing this value leaves them as
        // they are.
        style.DisabledAlpha = 0.55f;
        ImVec4* c = style.Colors;
        c[ImGuiCol_Text] = ToVec4(kInk);
        c[ImGuiCol_TextDisabled] = ToVec4(kInkFaded);
        c[ImGuiCol_PopupBg] = ToVec4(Rgb(250, 242, 222));
        c[ImGuiCol_Border] = ToVec4(kSoil);
        c[ImGuiCol_BorderShadow] = ToVec4(Rgb(0, 0, 0, 0));
        c[ImGuiCol_FrameBg] = ToVec4(kCreamInset);
        c[ImGuiCol_FrameBgHovered] = ToVec4(Rgb(240, 228, 198));
        c[ImGuiCol_FrameBgActive] = ToVec4(Rgb(228, 210, 170));
        c[ImGuiCol_SliderGrab] = ToVec4(kLeaf);
        c[ImGuiCol_SliderGrabActive] = ToVec4(kLeafDark);
        c[ImGuiCol_CheckMark] = ToVec4(kLeafDark);
        c[ImGuiCol_Button] = ToVec4(kLeaf);
        c[ImGuiCol_ButtonHovered] = ToVec4(kLeafLight);
        c[ImGuiCol_ButtonActive] = ToVec4(kLeafDark);
        c[ImGuiCol_Header] = ToVec4(Rgb(206, 226, 172));
        c[ImGuiCol_HeaderHovered] = ToVec4(Rgb(190, 216, 150));
        c[ImGuiCol_HeaderActive] = ToVec4(Rgb(170, 204, 126));
        c[ImGuiCol_ScrollbarBg] = ToVec4(kCreamInset);
        c[ImGuiCol_ScrollbarGrab] = ToVec4(kSoil);
        c[ImGuiCol_ScrollbarGrabHovered] = ToVec4(kSoilDark);
        c[ImGuiCol_ScrollbarGrabActive] = ToVec4(kSoilDark);
        c[ImGuiCol_TextSelectedBg] = ToVec4(Rgb(170, 204, 126, 160));
        c[ImGuiCol_NavHighlight] = ToVec4(kLeafDark);
    }

    // The backends go first, in reverse order of Init, because they keep their data in the
    // context. The renderer backend also destroys its font texture here, so the SDL renderer must
    // still exist.
    void Shutdown() {
        if (!context) return;
        ImGui::SetCurrentContext(context);
        ImGui_ImplSDLRenderer_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(context);
        context = nullptr;
    }

    // ---- Input ----

    bool UiAt(ImVec2 p) const {
        // Answers whether the interface claims the point. The tests run from the broadest claim to
        // the narrowest: a drag in progress, then an open popup, then the rect of each window that
        // accepts the mouse.
        ImGuiContext& g = *context;
        // A press or drag that began on a widget; a text input merely holding
        // the keyboard does not claim the pointer.
        if (g.ActiveId != 0 && ImGui::IsAnyMouseDown()) return true;
        // An open list claims the pointer everywhere, so the click outside that closes it does not
        // also act on the field.
        if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return true;
        // ImGui clears Active in NewFrame until the window is begun again, so WasActive keeps a
        // window counted in between. The canvas surfaces cover the whole display but carry the
        // no-mouse flag and are skipped, otherwise no click would reach the game.
        for (ImGuiWindow* w : g.Windows) {
            if (!(w->Active || w->WasActive) || w->Hidden) continue;
            if (w->Flags & ImGuiWindowFlags_NoMouseInputs) continue;
            if (w->Rect().Contains(p)) return true;
        }
        return false;
    }

    // ImGui's index of an SDL mouse button, or -1.
    static int ImGuiButton(Uint8 sdlButton) {
        switch (sdlButton) {
            case SDL_BUTTON_LEFT:
                return 0;
            case SDL_BUTTON_RIGHT:
                return 1;
            case SDL_BUTTON_MIDDLE:
                return 2;
            default:
                return -1;
        }
    }

    // A text input has the keyboard. ImGui's own WantTextInput lags a frame
    // behind a click elsewhere, which would swallow the game's next key.
    bool TypingIntoUi() const {
        const ImGuiContext& g = *context;
        // InputTextState keeps the ID of the last edited input after it has lost the keyboard, so
        // the ID must also be the active one. The test for 0 rules out a match while nothing is
        // active and no input has been used yet.
        return g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID;
    }

    // Returns true when the event belongs to the interface and the game should not act on it. The
    // backend sees each event first, whatever the answer, so ImGui's keyboard and wheel state
    // stays complete.
    bool HandleEvent(const SDL_Event& e) {
        ImGui::SetCurrentContext(context);
        ImGui_ImplSDL2_ProcessEvent(&e);
        switch (e.type) {
            case SDL_MOUSEMOTION:
                mousePos = ImVec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
                return UiAt(mousePos);
            case SDL_MOUSEBUTTONDOWN: {
                mousePos = ImVec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                if (const int b = ImGuiButton(e.button.button); b >= 0) {
                    mouseHeld[static_cast<std::size_t>(b)] = true;
                    mousePressedInFrame[static_cast<std::size_t>(b)] = true;
                }
                // Decided at the press and remembered until the release, because the pointer may
                // have moved elsewhere by then.
                const bool ui = UiAt(mousePos);
                if (e.button.button < pressOnUi.size()) pressOnUi[e.button.button] = ui;
                return ui;
            }
            case SDL_MOUSEBUTTONUP:
                mousePos = ImVec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                if (const int b = ImGuiButton(e.button.button); b >= 0) mouseHeld[static_cast<std::size_t>(b)] = false;
                // Answers for where the press began and clears the mark. A press on a button
                // released over the field still counts as the interface's; a press on the field
                // released over a button goes to the game.
                return e.button.button < pressOnUi.size() && std::exchange(pressOnUi[e.button.button], false);
            case SDL_WINDOWEVENT:
                // This position is ImGui's sign for having no mouse, so nothing stays highlighted
                // after the pointer has left the window.
                if (e.window.event == SDL_WINDOWEVENT_LEAVE) mousePos = ImVec2(-FLT_MAX, -FLT_MAX);
                return false;
            case SDL_MOUSEWHEEL:
                return UiAt(mousePos);
            case SDL_KEYDOWN:
            case SDL_KEYUP:
            case SDL_TEXTINPUT:
            case SDL_TEXTEDITING:
                return TypingIntoUi();
            default:
                return false;
        }
    }

    // ---- Frame ----

    void BeginFrame() {
        ImGui::SetCurrentContext(context);
        if (frameOpen) return;
        ImGui_ImplSDLRenderer_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        // Must stand between the two calls: the SDL2 backend's NewFrame writes the mouse state
        // itself and would overwrite this, and ImGui::NewFrame reads it.
        io.MousePos = mousePos;
        for (std::size_t b = 0; b < mouseHeld.size(); ++b) {
            // With a press and release between two frames, held is already false but the in-frame
            // mark is true. ImGui then sees the button down in this frame and up in the next,
            // which makes a full click.
            io.MouseDown[b] = mouseHeld[b] || mousePressedInFrame[b];
            mousePressedInFrame[b] = false;
        }
        ImGui::NewFrame();
        frameOpen = true;
    }

    static void Collect(const SceneObject& o, std::vector<Canvas*>& out) {
        // A hidden object, or one about to be destroyed, cuts off its whole subtree: its own
        // canvases and those of all its descendants.
        if (!o.shownSelf() || o.destroyPending()) return;
        for (const auto& c : o.components())
            if (auto* canvas = dynamic_cast<Canvas*>(c.get()); canvas && canvas->enabled) out.push_back(canvas);
        for (const auto& child : o.children()) Collect(*child, out);
    }

    static std::vector<Canvas*> CollectCanvases(Engine& engine) {
        std::vector<Canvas*> out;
        // Persistent objects come first, so at equal sorting order the active scene's canvases are
        // drawn later and lie over them.
        for (const auto& o : engine.persistentScene().roots()) Collect(*o, out);
        if (Scene* active = engine.activeScene())
            for (const auto& o : active->roots()) Collect(*o, out);
        // The sort must be stable, or canvases of equal order could swap places between frames and
        // flicker. Orders 1, 0, 1 become the 0, then the first 1, then the second.
        std::stable_sort(out.begin(), out.end(),
                         [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
        return out;
    }

    // The HUD's hub switches its canvas off while an action runs.
    static bool TakesPointer(const Canvas& canvas) {
        // Goes from the canvas's object up through its ancestors; one UIScript with hit testing
        // off is enough to refuse. Sheets and controls of such a canvas are still drawn, but their
        // windows take no input and presses pass to what lies below.
        if (!canvas.pointerHitTesting) return false;
        for (const SceneObject* o = &canvas.gameObject(); o; o = o->parent())
            if (const auto* hub = o->GetComponent<UIScript>(); hub && !hub->pointerHitTesting) return false;
        return true;
    }

    void Draw(Engine& engine) {
        Prepare(engine);
        Render();
        Finish(engine);
    }

    // Builds the frame's draw data and returns its hash, so that a caller can compare it with the
    // previous one and see whether the interface changed. Nothing is drawn to the target yet. The
    // widget trees must stay unchanged from here until Finish, since the queued calls hold
    // references to widgets.
    std::uint64_t Prepare(Engine& engine) {
        BeginFrame();
        canvases = CollectCanvases(engine);
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        for (Canvas* canvas : canvases) {
            if (!canvas->root.shown) continue;
            // Each canvas starts afresh with no paper around it and no surface of its own.
            Ctx ctx;
            ctx.takesPointer = TakesPointer(*canvas);
            // The root covers the window and never catches the pointer
            // itself, so the field below stays clickable between widgets.
            BeginSurface(canvas, {0, 0}, display, false);
            // The root widget paints nothing itself. Its children are placed against the whole
            // window, and that is the area an unplaced dialog is centred in.
            DrawChildren(canvas->root, {0, 0}, display, ctx);
            EndSurface();
        }
        // Surfaces are stacked as they are drawn; an open drop-down list must
        // still lie over all of them.
        for (const ImGuiPopupData& popup : context->OpenPopupStack)
            if (popup.Window) ImGui::BringWindowToDisplayFront(popup.Window);
        // Despite its name this call puts nothing on screen: it closes the frame and completes the
        // draw lists, which stay valid until the next ImGui::NewFrame.
        ImGui::Render();
        frameOpen = false;
        return HashDrawData(ImGui::GetDrawData());
    }

    // Sends the draw data of the last Prepare. It changes none of it, so it may be called several
    // times for one Prepare, but not after a new frame has been opened.
    void Render() {
        ImGui::SetCurrentContext(context);
        ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    }

    void Finish(Engine& engine) { RunPending(engine); }

    // FNV-1a over everything the draw lists would rasterise.
    static std::uint64_t HashDrawData(const ImDrawData* data) {
        std::uint64_t h = 1469598103934665603ull;
        auto bytes = [&h](const void* p, std::size_t n) {
            const auto* b = static_cast<const unsigned char*>(p);
            for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
        };
        if (!data) return h;
        bytes(&data->DisplaySize, sizeof data->DisplaySize);
        for (int n = 0; n < data->CmdListsCount; ++n) {
            const ImDrawList* list = data->CmdLists[n];
            bytes(list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
            bytes(list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
            // Hashed field by field, so that padding bytes and fields without influence on the
            // picture cannot change the result. A texture counts by its handle, not by its pixels.
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                bytes(&cmd.ClipRect, sizeof cmd.ClipRect);
                bytes(&cmd.TextureId, sizeof cmd.TextureId);
                bytes(&cmd.ElemCount, sizeof cmd.ElemCount);
                bytes(&cmd.IdxOffset, sizeof cmd.IdxOffset);
                bytes(&cmd.VtxOffset, sizeof cmd.VtxOffset);
            }
        }
        return h;
    }

    // A listener may remove widgets or even load a scene at once: every call
    // after the first checks that its widget is still in a drawn tree.
    void RunPending(Engine& engine) {
        // The queue is moved out first, so a listener that leads back here finds it empty and no
        // call runs twice.
        std::vector<Pending> calls;
        calls.swap(pending);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (i > 0 && !StillDrawn(engine, calls[i].widget)) continue;
            calls[i].call();
        }
    }

    // Compares addresses and reads only the widgets of the tree, so w may point to one that has
    // been destroyed.
    static bool Contains(const Widget& root, const Widget* w) {
        if (&root == w) return true;
        return std::any_of(root.children().begin(), root.children().end(),
                           [w](const auto& c) { return Contains(*c, w); });
    }

    // Collects the canvases anew, so a call is dropped if an earlier listener disabled its canvas
    // or removed its widget. A widget that was merely hidden is still in the tree and keeps its
    // call.
    static bool StillDrawn(Engine& engine, const Widget* w) {
        for (Canvas* c : CollectCanvases(engine))
            if (Contains(c->root, w)) return true;
        return false;
    }

    // The callable may capture the widget by reference, because RunPending runs it only if the
    // widget has been found again or no other listener has run before it.
    void Defer(const Widget& w, std::function<void()> call) { pending.push_back({&w, std::move(call)}); }

    // A borderless, transparent ImGui window: the container of a group of
    // widgets, stacked over those begun before it.
    static void BeginSurface(const void* id, ImVec2 pos, ImVec2 size, bool takesPointer) {
        // The address makes the window name unique and the same from frame to frame, which ImGui
        // needs to recognise a press that spans several frames.
        char name[48];
        std::snprintf(name, sizeof name, "##surface%p", id);
        ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse;
        if (!takesPointer) flags |= ImGuiWindowFlags_NoInputs;
        ImGui::SetNextWindowPos(pos);
        // ImGui takes a size of 0 as a request to fit the window to its content, hence at least 1.
        // The minimum window size is lowered below for the same kind of reason: its default would
        // enlarge small controls and let them catch clicks beside them.
        ImGui::SetNextWindowSize(ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::Begin(name, nullptr, flags);
        // Begin has read the three values by now. Popping them at once keeps them from drop-down
        // lists opened inside the surface, which should have the theme's padding.
        ImGui::PopStyleVar(3);
        // Display order is drawing order, whatever was clicked last.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        // Shadows and sheet margins may spill over the window's rect.
        ImGui::GetWindowDrawList()->PushClipRectFullScreen();
    }

    // Undoes BeginSurface and must be called once for each, while the same window is current.
    static void EndSurface() {
        ImGui::GetWindowDrawList()->PopClipRect();
        ImGui::End();
    }

    // ---- Text ----

    ImFont* FontFor(float size) const { return size > kFontSize + 4 ? largeFont : font; }

    // Lays coloured runs out from `origin`, wrapping at `wrap` pixels when it
    // is positive; draws them when `dl` is given. Answers the extent.
    ImVec2 LayoutText(const std::vector<TextRun>& runs, float size, float wrap, ImDrawList* dl, ImVec2 origin,
                      ImU32 ink, float alpha) const {
        ImFont* f = FontFor(size);
        // At size 18 this is 22.5, rounded to 23, so each line starts at a whole pixel offset.
        const float lineHeight = std::round(size * 1.25f);
        // The position carries over from run to run, so a colour change does not break the line.
        // The text is cut into chunks of spaces and chunks of other characters; a word that
        // changes colour halfway forms two chunks and may be wrapped between them.
        float x = 0, y = 0, maxX = 0;
        bool any = false;
        for (const TextRun& run : runs) {
            const ImU32 colour = run.rgba ? FromRgba(*run.rgba, alpha) : WithAlpha(ink, alpha);
            const char* p = run.text.data();
            const char* end = p + run.text.size();
            while (p < end) {
                if (*p == '\n') {
                    x = 0;
                    y += lineHeight;
                    ++p;
                    continue;
                }
                const bool spaces = *p == ' ';
                const char* q = p;
                while (q < end && *q != '\n' && ((*q == ' ') == spaces)) ++q;
                const float w = f->CalcTextSizeA(size, FLT_MAX, 0, p, q).x;
                // The test for x > 0 lets a word wider than the limit stand on a line of its own
                // and overrun it, rather than move down again and again. With a limit of 100, a
                // word of 60, a space of 5 and a word of 50 reach 115, so the second word goes to
                // the next line.
                if (wrap > 0 && x > 0 && x + w > wrap) {
                    if (spaces) {  // a wrap swallows the spaces it falls on
                        p = q;
                        continue;
                    }
                    x = 0;
                    y += lineHeight;
                }
                if (dl && !spaces) dl->AddText(f, size, ImVec2(origin.x + x, origin.y + y), colour, p, q);
                x += w;
                maxX = std::max(maxX, x);
                any = true;
                p = q;
            }
        }
        // Empty text, or text of line breaks alone, has no extent, so DrawText gives it no plate.
        // Two lines at size 18 answer a height of 23 + 23 = 46.
        return any ? ImVec2(std::ceil(maxX), y + lineHeight) : ImVec2(0, 0);
    }

    ImVec2 MeasureText(std::string_view text, float size, float wrap = 0) const {
        // Uses the same routine as drawing, without a draw list, so measured and drawn text break
        // at the same places if size and wrap are the same.
        return LayoutText(ParseColourMarkup(text), size, wrap, nullptr, {}, 0, 1);
    }

    // Centres a one-line label in a box, shrinking it to fit the width.
    void DrawLabel(ImDrawList* dl, const std::string& label, ImVec2 p0, ImVec2 p1, ImU32 ink, float alpha) const {
        const auto runs = ParseColourMarkup(label);
        float size = kFontSize;
        ImVec2 extent = LayoutText(runs, size, 0, nullptr, {}, ink, alpha);
        // Leaves 6 px free on each side.
        const float room = p1.x - p0.x - 12;
        if (extent.x > room && extent.x > 0) {
            // A label 110 px wide with room for 88 goes from 18 to 18 * 88 / 110 * 0.97, about
            // 13.97. The factor leaves some slack, as the measured width is rounded up. Below 11
            // the text is not shrunk further; it stays centred and the clip rect cuts both ends.
            size = std::max(11.0f, size * room / extent.x * 0.97f);
            extent = LayoutText(runs, size, 0, nullptr, {}, ink, alpha);
        }
        const ImVec2 at(std::round((p0.x + p1.x - extent.x) / 2), std::round((p0.y + p1.y - extent.y) / 2));
        dl->PushClipRect(p0, p1, true);
        LayoutText(runs, size, 0, dl, at, ink, alpha);
        dl->PopClipRect();
    }

    // ---- Sizes ----

    ImVec2 TextureSize(const Sprite& sprite, SDL_Texture** out = nullptr) const {
        // Measuring gets 64 by 64 when the picture is missing, so the layout still has a size to
        // work with. Callers that draw must check the returned texture, which is null for an empty
        // sprite.
        SDL_Texture* t = sprite.empty() ? nullptr : sprites.Texture(sprite);
        if (out) *out = t;
        int w = 0, h = 0;
        if (t && SDL_QueryTexture(t, nullptr, nullptr, &w, &h) == 0 && w > 0 && h > 0)
            return ImVec2(static_cast<float>(w), static_cast<float>(h));
        return ImVec2(64, 64);
    }

    float FrameHeight() const { return kFontSize + ImGui::GetStyle().FramePadding.y * 2; }

    // The size a widget takes when its own size says "fit".
    ImVec2 Fit(const Widget& w) const {
        // The height depends on the width: a text with only a width given is wrapped at it and
        // reports the height of the wrapped lines.
        if (const auto* t = dynamic_cast<const Text*>(&w)) return MeasureText(t->text, t->fontSize, w.size.x);
        if (const auto* b = dynamic_cast<const Button*>(&w)) {
            const ImVec2 label = b->label.empty() ? ImVec2(0, 0) : MeasureText(b->label, kFontSize);
            // For a label 60 px wide this gives 100 by 46 without a picture and 148 by 56 with
            // one; a picture alone gets 64 by 64. Children laid on the button can enlarge each
            // side further.
            ImVec2 s = b->sprite.empty()  ? ImVec2(label.x + 40, 46)
                       : b->label.empty() ? ImVec2(64, 64)
                                          : ImVec2(label.x + 40 + 48, 56);
            const ImVec2 kids = ChildrenExtent(w);
            return ImVec2(std::max(s.x, kids.x), std::max(s.y, kids.y));
        }
        // The 56 is the 46 px pill plus the 10 px gap that DrawToggle leaves before the label;
        // change them together.
        if (const auto* t = dynamic_cast<const Toggle*>(&w)) return ImVec2(56 + MeasureText(t->label, kFontSize).x, 34);
        if (dynamic_cast<const Slider*>(&w) || dynamic_cast<const Dropdown*>(&w)) return ImVec2(420, FrameHeight());
        if (dynamic_cast<const TextInput*>(&w)) return ImVec2(320, FrameHeight());
        if (const auto* i = dynamic_cast<const Image*>(&w)) return TextureSize(i->sprite);
        if (const auto* g = dynamic_cast<const Grid*>(&w)) {
            // At least one column, so that the division below is defined. Seven shown children in
            // three columns need (7 + 2) / 3 = 3 rows, and none need 0.
            const int columns = std::max(1, g->columns);
            const int n = static_cast<int>(
                std::count_if(w.children().begin(), w.children().end(), [](const auto& c) { return c->shown; }));
            const int rows = (n + columns - 1) / columns;
            return ImVec2(g->cellSize.x * static_cast<float>(std::min(n, columns)),
                          g->cellSize.y * static_cast<float>(rows));
        }
        if (const auto* p = dynamic_cast<const Panel*>(&w); p && !p->background.empty() && !HasShownChildren(w))
            return TextureSize(p->background);
        return ChildrenExtent(w);
    }

    // Each axis that is 0 or less is fitted by itself, and a full size skips the measuring. It
    // calls Fit, which may call ChildrenExtent, which comes back here for each child, so unsized
    // containers are measured down to their leaves.
    ImVec2 SizeOf(const Widget& w) const {
        if (w.size.x > 0 && w.size.y > 0) return ImVec2(w.size.x, w.size.y);
        const ImVec2 fit = Fit(w);
        return ImVec2(w.size.x > 0 ? w.size.x : fit.x, w.size.y > 0 ? w.size.y : fit.y);
    }

    // The room the children of an unsized container need.
    ImVec2 ChildrenExtent(const Widget& w) const {
        if (IsStacked(w)) {
            float width = 0, height = kPadding;
            for (const auto& c : w.children()) {
                if (!c->shown) continue;
                const ImVec2 s = SizeOf(*c);
                width = std::max(width, s.x);
                height += s.y + kStackGap;
            }
            // The loop added a gap after the last child too, which is taken off again. Two
            // children 34 high give 16 + 44 + 44 - 10 + 16 = 110.
            return ImVec2(width + 2 * kPadding, height - kStackGap + kPadding);
        }
        // Measured from the container's corner, so a child at a negative position does not enlarge
        // it to the left or top.
        ImVec2 extent(0, 0);
        for (const auto& c : w.children()) {
            if (!c->shown) continue;
            const ImVec2 s = SizeOf(*c);
            extent.x = std::max(extent.x, c->position.x + s.x);
            extent.y = std::max(extent.y, c->position.y + s.y);
        }
        return extent;
    }

    // ---- The walk ----

    void DrawChildren(Widget& w, ImVec2 origin, ImVec2 size, const Ctx& ctx) {
        // A listener may not run here (clicks are deferred), so the child
        // list stays put during the walk.
        if (const auto* grid = dynamic_cast<const Grid*>(&w)) {
            const int columns = std::max(1, grid->columns);
            const ImVec2 cell(grid->cellSize.x, grid->cellSize.y);
            // Counts shown children, so a hidden one leaves no hole. With three columns, index 4
            // lands in column 1 of row 1, and the child's own position is added as an offset
            // within the cell.
            int i = 0;
            for (const auto& c : w.children()) {
                if (!c->shown) continue;
                const ImVec2 at(origin.x + cell.x * static_cast<float>(i % columns) + c->position.x,
                                origin.y + cell.y * static_cast<float>(i / columns) + c->position.y);
                ImVec2 s = SizeOf(*c);
                if (c->size.x <= 0) s.x = cell.x - kGridGap;
                if (c->size.y <= 0) s.y = cell.y - kGridGap;
                DrawWidget(*c, at, s, ctx);
                ++i;
            }
            return;
        }
        if (IsStacked(w)) {
            // Sliders and drop-downs of one column start at the same x.
            Ctx column = ctx;
            // A nested column lines up by its own labels, not by those of the column around it.
            column.labelColumn = 0;
            for (const auto& c : w.children()) {
                if (!c->shown) continue;
                const std::string* label = nullptr;
                if (const auto* sl = dynamic_cast<const Slider*>(c.get())) label = &sl->label;
                if (const auto* dd = dynamic_cast<const Dropdown*>(c.get())) label = &dd->label;
                if (label && !label->empty())
                    column.labelColumn = std::max(column.labelColumn, MeasureText(*label, kFontSize).x + 16);
            }
            // Repeats the steps of ChildrenExtent: the padding first, then each child's height
            // plus the gap.
            float y = origin.y + kPadding;
            for (const auto& c : w.children()) {
                if (!c->shown) continue;
                ImVec2 s = SizeOf(*c);
                // Controls of a stacked column share its width.
                if (IsControl(*c) && c->size.x <= 0) s.x = std::max(s.x, size.x - 2 * kPadding);
                DrawWidget(*c, ImVec2(origin.x + kPadding, y), s, column);
                y += s.y + kStackGap;
            }
            return;
        }
        // Captions are painted right here instead of through DrawWidget, which would set them at
        // the corner and, on the field, put a text plate over the button's face.
        const auto* button = dynamic_cast<const Button*>(&w);
        for (const auto& c : w.children()) {
            if (!c->shown) continue;
            // A text laid on a button without a place of its own is the
            // button's caption.
            if (const auto* caption = dynamic_cast<const Text*>(c.get());
                button && caption && c->position == Vec2{} && c->size == Vec2{}) {
                DrawLabel(ImGui::GetWindowDrawList(), caption->text, origin,
                          ImVec2(origin.x + size.x, origin.y + size.y), button->interactable ? kButtonText : kInkFaded,
                          ctx.alpha);
                continue;
            }
            const ImVec2 s = SizeOf(*c);
            ImVec2 at(origin.x + c->position.x, origin.y + c->position.y);
            // A dialog given neither a place nor a size opens in the middle.
            if (c->position == Vec2{} && c->size == Vec2{} && IsStacked(*c))
                at = ImVec2(std::round(origin.x + (size.x - s.x) / 2), std::round(origin.y + (size.y - s.y) / 2));
            DrawWidget(*c, at, s, ctx);
        }
    }

    // A picture background suffices by itself. Without one, the panel's extent must be meant as an
    // area: both sizes given, a stack, or a grid cell. An unsized panel with placed children is a
    // mere container and stays invisible.
    bool HasPaper(const Panel& p) const {
        if (!p.background.empty()) return true;
        const bool sized =
            (p.size.x > 0 && p.size.y > 0) || IsStacked(p) || (p.parent() && dynamic_cast<const Grid*>(p.parent()));
        return sized && HasShownChildren(p) && !IsButtonBar(p);
    }

    // A bar of buttons needs no paper behind it: a panel holding only
    // buttons that fill much of it. A dialog with one button still gets its
    // sheet.
    bool IsButtonBar(const Panel& p) const {
        // Compares the buttons' area with 30 percent of the panel's. In a panel of 400 by 100,
        // that is 12000: three buttons of 100 by 46 cover 13800 and make a bar, two cover 9200 and
        // leave the sheet in place. One shown child of another kind settles it as no bar.
        float covered = 0;
        for (const auto& c : p.children()) {
            if (!c->shown) continue;
            if (!dynamic_cast<const Button*>(c.get()) && !dynamic_cast<const Toggle*>(c.get())) return false;
            const ImVec2 s = SizeOf(*c);
            covered += s.x * s.y;
        }
        const ImVec2 own = SizeOf(p);
        return covered >= 0.3f * own.x * own.y;
    }

    // The context comes by value, so what is changed here reaches this widget's children but not
    // its siblings.
    void DrawWidget(Widget& w, ImVec2 pos, ImVec2 size, Ctx ctx) {
        pos = ImVec2(std::round(pos.x), std::round(pos.y));
        const ImVec2 end(pos.x + size.x, pos.y + size.y);
        const bool paper = dynamic_cast<Panel*>(&w) && HasPaper(static_cast<Panel&>(w));
        // Each sheet of paper and each lone control is a window of its own,
        // so the topmost one under the pointer takes the press and the field
        // below sees none of it.
        const bool ownSurface = !ctx.inSurface && (paper || IsControl(w));
        if (ownSurface) {
            // A plain sheet is drawn 8 px beyond the panel on each side, and its window grows with
            // it so that the frame catches presses too: 200 by 100 becomes 216 by 116. A picture
            // is drawn exactly in the panel's rect and needs no margin.
            const bool sheet = paper && static_cast<Panel&>(w).background.empty();
            const float m = sheet ? kSheetMargin : 0.0f;
            BeginSurface(&w, ImVec2(pos.x - m, pos.y - m), ImVec2(size.x + 2 * m, size.y + 2 * m), ctx.takesPointer);
            ctx.inSurface = true;
        }
        // Fetched after BeginSurface, since the current window may have changed and the widget
        // belongs in the new one's list.
        ImDrawList* dl = ImGui::GetWindowDrawList();

        if (auto* panel = dynamic_cast<Panel*>(&w)) {
            DrawPanel(*panel, dl, pos, end, paper, ctx);
            // Raised after the panel itself is drawn, so the panel is judged by the paper around
            // it and its children by the paper under them.
            if (paper) ++ctx.paperDepth;
        } else if (auto* text = dynamic_cast<Text*>(&w)) {
            DrawText(*text, dl, pos, size, ctx);
        } else if (auto* image = dynamic_cast<Image*>(&w)) {
            SDL_Texture* t = nullptr;
            TextureSize(image->sprite, &t);
            if (t) {
                const Color& c = image->color;
                dl->AddImage(static_cast<ImTextureID>(t), pos, end, {0, 0}, {1, 1},
                             ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * ctx.alpha)));
            }
        } else if (auto* button = dynamic_cast<Button*>(&w)) {
            DrawButton(*button, dl, pos, size, ctx);
        } else if (auto* toggle = dynamic_cast<Toggle*>(&w)) {
            DrawToggle(*toggle, dl, pos, size, ctx);
        } else if (auto* slider = dynamic_cast<Slider*>(&w)) {
            DrawSlider(*slider, dl, pos, size, ctx);
        } else if (auto* dropdown = dynamic_cast<Dropdown*>(&w)) {
            DrawDropdown(*dropdown, dl, pos, size, ctx);
        } else if (auto* input = dynamic_cast<TextInput*>(&w)) {
            DrawTextInput(*input, dl, pos, size, ctx);
        }

        // Children come after their parent to lie over it, and before EndSurface because they draw
        // into the same window.
        DrawChildren(w, pos, size, ctx);
        if (ownSurface) EndSurface();
    }

    void DrawPanel(const Panel& panel, ImDrawList* dl, ImVec2 p0, ImVec2 p1, bool paper, const Ctx& ctx) const {
        if (!paper) return;
        if (!panel.background.empty()) {
            SDL_Texture* t = nullptr;
            TextureSize(panel.background, &t);
            // A background whose texture cannot be obtained falls through to plain paper, so the
            // content keeps something readable behind it.
            if (t) {
                dl->AddImageRounded(static_cast<ImTextureID>(t), p0, p1, {0, 0}, {1, 1},
                                    WithAlpha(IM_COL32_WHITE, ctx.alpha), kRounding);
                return;
            }
        }
        if (ctx.paperDepth == 0) {
            // A sheet of paper on the field: a soft shadow and a soil frame.
            p0 = ImVec2(p0.x - kSheetMargin, p0.y - kSheetMargin);
            p1 = ImVec2(p1.x + kSheetMargin, p1.y + kSheetMargin);
            dl->AddRectFilled(ImVec2(p0.x + 3, p0.y + 5), ImVec2(p1.x + 3, p1.y + 5), kShadow, kRounding + 2);
            dl->AddRectFilled(p0, p1, kCream, kRounding);
            dl->AddRect(p0, p1, kSoil, kRounding, 0, 3.0f);
        } else {
            dl->AddRectFilled(p0, p1, kCreamInset, kRounding - 4);
            dl->AddRect(p0, p1, WithAlpha(kSoil, 0.5f), kRounding - 4, 0, 1.5f);
        }
    }

    void DrawText(const Text& text, ImDrawList* dl, ImVec2 pos, ImVec2 size, const Ctx& ctx) const {
        if (text.text.empty()) return;
        const auto runs = ParseColourMarkup(text.text);
        // Wraps only at a width given to the text itself, as Fit does when measuring. A width that
        // comes from a grid cell does not wrap it.
        const float wrap = text.size.x > 0 ? size.x : 0;
        if (ctx.paperDepth == 0) {
            // Text straight on the field gets a plate to stay readable.
            const ImVec2 extent = LayoutText(runs, text.fontSize, wrap, nullptr, {}, kInk, ctx.alpha);
            if (extent.x > 0)
                dl->AddRectFilled(ImVec2(pos.x - 8, pos.y - 3), ImVec2(pos.x + extent.x + 8, pos.y + extent.y + 3),
                                  WithAlpha(kTextPlate, ctx.alpha), 8);
        }
        LayoutText(runs, text.fontSize, wrap, dl, pos, kInk, ctx.alpha);
    }

    void DrawSprite(ImDrawList* dl, const Sprite& sprite, ImVec2 p0, ImVec2 p1, float alpha) const {
        SDL_Texture* t = nullptr;
        const ImVec2 ts = TextureSize(sprite, &t);
        if (!t) return;
        // Icons keep their proportions inside the box.
        const float scale = std::min((p1.x - p0.x) / ts.x, (p1.y - p0.y) / ts.y);
        const ImVec2 s(ts.x * scale, ts.y * scale);
        const ImVec2 at((p0.x + p1.x - s.x) / 2, (p0.y + p1.y - s.y) / 2);
        dl->AddImage(static_cast<ImTextureID>(t), at, ImVec2(at.x + s.x, at.y + s.y), {0, 0}, {1, 1},
                     WithAlpha(IM_COL32_WHITE, alpha));
    }

    void DrawButton(Button& b, ImDrawList* dl, ImVec2 pos, ImVec2 size, const Ctx& ctx) {
        ImGui::SetCursorScreenPos(pos);
        // The button's address tells this item from the other ones named the same in the same
        // window.
        ImGui::PushID(&b);
        const bool usable = b.interactable;
        if (!usable) ImGui::BeginDisabled();
        // Does the hit testing alone; the looks are painted below. ImGui asserts on a size of 0,
        // hence the minimum of 1. It answers true when the mouse is released over the button, not
        // when it goes down.
        const bool pressed = ImGui::InvisibleButton("##button", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
        const bool hovered = ImGui::IsItemHovered();
        const bool held = ImGui::IsItemActive();
        if (!usable) ImGui::EndDisabled();
        ImGui::PopID();
        if (pressed && usable) Defer(b, [&b] { b.Click(); });

        const float alpha = ctx.alpha;
        const ImVec2 end(pos.x + size.x, pos.y + size.y);
        // A held button moves its face 2 px down over the 3 px lip. Label and picture are placed
        // from the shifted edge and move along.
        const float sink = held ? 2.0f : 0.0f;
        const ImVec2 top(pos.x, pos.y + sink);
        const float rounding = std::min(kRounding, size.y / 2);
        const bool iconOnly = b.label.empty() && !b.sprite.empty();
        ImU32 face, edge, ink;
        if (!usable) {
            face = kDisabled, edge = kDisabledEdge, ink = kInkFaded;
        } else if (iconOnly) {
            face = hovered ? Rgb(252, 246, 228) : kCream, edge = held ? kSoilDark : kSoil, ink = kInk;
        } else {
            face = held ? kLeafDark : hovered ? kLeafLight : kLeaf, edge = kLeafEdge, ink = kButtonText;
        }
        // A raised tile: a darker lip under the face sinks when pressed.
        dl->AddRectFilled(ImVec2(pos.x, pos.y + 3), ImVec2(end.x, end.y + 3), WithAlpha(edge, alpha), rounding);
        dl->AddRectFilled(top, ImVec2(end.x, end.y + sink), WithAlpha(face, alpha), rounding);
        dl->AddRect(top, ImVec2(end.x, end.y + sink), WithAlpha(edge, alpha), rounding, 0, 1.5f);
        if (hovered && usable && !held)
            dl->AddRect(ImVec2(top.x + 2, top.y + 2), ImVec2(end.x - 2, end.y - 2),
                        WithAlpha(IM_COL32_WHITE, 0.35f * alpha), rounding - 2, 0, 1.5f);

        const float itemAlpha = usable ? alpha : alpha * 0.6f;
        const ImVec2 p0(top.x + 6, top.y + 6), p1(end.x - 6, end.y + sink - 6);
        if (b.sprite.empty()) {
            if (!b.label.empty()) DrawLabel(dl, b.label, top, ImVec2(end.x, end.y + sink), ink, itemAlpha);
        } else if (b.label.empty()) {
            DrawSprite(dl, b.sprite, p0, p1, itemAlpha);
        } else if (size.x >= 2 * size.y) {
            // Wide: the picture on the left, the label beside it.
            const float icon = p1.y - p0.y;
            // A fitted button of 148 by 56 comes here, as 148 is at least 112. Its picture gets a
            // square of 56 - 12 = 44 px.
            DrawSprite(dl, b.sprite, p0, ImVec2(p0.x + icon, p1.y), itemAlpha);
            DrawLabel(dl, b.label, ImVec2(p0.x + icon, top.y), ImVec2(end.x, end.y + sink), ink, itemAlpha);
        } else {
            // Tall or square: the picture on top, a small label under it.
            const float labelHeight = std::min(22.0f, (p1.y - p0.y) * 0.4f);
            // On a 64 by 64 button the inner height is 52, so the label gets 40 percent of it,
            // 20.8 px, and the picture the rest. Taller buttons stop at 22 px for the label.
            DrawSprite(dl, b.sprite, p0, ImVec2(p1.x, p1.y - labelHeight), itemAlpha);
            DrawLabel(dl, b.label, ImVec2(top.x, p1.y - labelHeight), ImVec2(end.x, p1.y + 2), ink, itemAlpha);
        }
    }

    void DrawToggle(Toggle& t, ImDrawList* dl, ImVec2 pos, ImVec2 size, const Ctx& ctx) {
        ImGui::SetCursorScreenPos(pos);
        ImGui::PushID(&t);
        if (!t.interactable) ImGui::BeginDisabled();
        const bool pressed = ImGui::InvisibleButton("##toggle", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
        const bool hovered = ImGui::IsItemHovered();
        if (!t.interactable) ImGui::EndDisabled();
        ImGui::PopID();
        // The new state is fixed at the moment of the click, not when the deferred call runs. The
        // item covers the label as well, so a click on the text switches too.
        if (pressed && t.interactable) Defer(t, [&t, on = !t.isOn] { t.SetIsOn(on); });

        const float alpha = t.interactable ? ctx.alpha : ctx.alpha * 0.55f;
        // A switch: a pill with a knob that sits right when on.
        const float h = 26, w = 46;
        const ImVec2 p0(pos.x, std::round(pos.y + (size.y - h) / 2));
        const ImVec2 p1(p0.x + w, p0.y + h);
        const ImU32 track =
            t.isOn ? (hovered ? kLeafLight : kLeaf) : (hovered ? Rgb(210, 196, 166) : Rgb(200, 186, 156));
        dl->AddRectFilled(p0, p1, WithAlpha(track, alpha), h / 2);
        dl->AddRect(p0, p1, WithAlpha(t.isOn ? kLeafEdge : kSoil, alpha), h / 2, 0, 1.5f);
        // The knob's centre stays half a pill height from the end: 13 px from the left when off,
        // 33 px when on, with a radius of 9.
        const float knobX = t.isOn ? p1.x - h / 2 : p0.x + h / 2;
        dl->AddCircleFilled(ImVec2(knobX, p0.y + h / 2), h / 2 - 4, WithAlpha(kButtonText, alpha));
        if (!t.label.empty()) {
            const auto runs = ParseColourMarkup(t.label);
            const ImVec2 extent = LayoutText(runs, kFontSize, 0, nullptr, {}, kInk, alpha);
            LayoutText(runs, kFontSize, 0, dl, ImVec2(p1.x + 10, std::round(pos.y + (size.y - extent.y) / 2)), kInk,
                       alpha);
        }
    }

    // A label on the left of a control; answers where the control starts.
    float DrawSideLabel(const std::string& label, ImDrawList* dl, ImVec2 pos, ImVec2 size, const Ctx& ctx) const {
        if (label.empty()) return pos.x;
        const auto runs = ParseColourMarkup(label);
        const ImVec2 extent = LayoutText(runs, kFontSize, 0, nullptr, {}, kInk, ctx.alpha);
        // The label takes its own width plus 12 or the column's common width, whichever is larger,
        // but at most 45 percent of the row. In a row of 420 a label of 250 is cut at 189, which
        // leaves the control its space.
        const float room = std::min(std::max(extent.x + 12, ctx.labelColumn), size.x * 0.45f);
        dl->PushClipRect(pos, ImVec2(pos.x + room, pos.y + size.y), true);
        LayoutText(runs, kFontSize, 0, dl, ImVec2(pos.x, std::round(pos.y + (size.y - extent.y) / 2)), kInk, ctx.alpha);
        dl->PopClipRect();
        return pos.x + room;
    }

    // Applies to the next ImGui item, so it must come directly before the control. A frame is 34
    // px high whatever the row is, so in a row of 50 it starts 8 px down. The width runs to the
    // row's right end but is at least 40.
    void PlaceControl(float x, ImVec2 pos, ImVec2 size) const {
        ImGui::SetCursorScreenPos(ImVec2(x, std::round(pos.y + (size.y - FrameHeight()) / 2)));
        ImGui::SetNextItemWidth(std::max(40.0f, pos.x + size.x - x));
    }

    void DrawSlider(Slider& s, ImDrawList* dl, ImVec2 pos, ImVec2 size, const Ctx& ctx) {
        const float x = DrawSideLabel(s.label, dl, pos, size, ctx);
        PlaceControl(x, pos, size);
        const bool usable = s.interactable && s.maxValue > s.minValue;
        ImGui::PushID(&s);
        if (!usable) ImGui::BeginDisabled();
        // ImGui changes this copy; the widget's own value changes through SetValue in the deferred
        // call.
        float v = s.value;
        // Whole-number ranges read as whole numbers, fractions as percent.
        const bool whole = s.maxValue - s.minValue >= 2;
        // This is a format for ImGui, not the finished text. A whole range yields a plain number
        // format; a fraction is computed here, so 0.25 in a range from 0 to 1 becomes 25 followed
        // by two percent signs, which ImGui prints as 25%.
        char format[16];
        if (whole)
            std::snprintf(format, sizeof format, "%%.0f");
        else
            std::snprintf(format, sizeof format, "%.0f%%%%",
                          s.maxValue > s.minValue ? 100.0 * (s.value - s.minValue) / (s.maxValue - s.minValue) : 0.0);
        // Clamping also covers numbers typed into the slider. Without the no-rounding flag ImGui
        // would round the value to what is displayed; with it, a slider that reads 2 may pass on
        // 2.4.
        const bool changed = ImGui::SliderFloat("##slider", &v, s.minValue, std::max(s.maxValue, s.minValue), format,
                                                ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoRoundToFormat);
        if (!usable) ImGui::EndDisabled();
        ImGui::PopID();
        if (changed && usable) Defer(s, [&s, v] { s.SetValue(v); });
    }

    void DrawDropdown(Dropdown& d, ImDrawList* dl, ImVec2 pos, ImVec2 size, const Ctx& ctx) {
        const float x = DrawSideLabel(d.label, dl, pos, size, ctx);
        PlaceControl(x, pos, size);
        ImGui::PushID(&d);
        if (!d.interactable) ImGui::BeginDisabled();
        // An index outside the options, as with an empty list, shows a blank preview and marks no
        // option as selected.
        const bool valid = d.value >= 0 && d.value < static_cast<int>(d.options.size());
        if (ImGui::BeginCombo("##dropdown", valid ? d.options[static_cast<std::size_t>(d.value)].c_str() : "")) {
            for (int i = 0; i < static_cast<int>(d.options.size()); ++i) {
                // The index keeps options with equal texts apart. Picking the current option again
                // queues no call.
                ImGui::PushID(i);
                const bool selected = i == d.value;
                if (ImGui::Selectable(d.options[static_cast<std::size_t>(i)].c_str(), selected) && !selected)
                    Defer(d, [&d, i] { d.SetValue(i); });
                if (selected) ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        if (!d.interactable) ImGui::EndDisabled();
        ImGui::PopID();
    }

    // Lives on the stack of DrawTextInput and is passed to the callback by address, which is
    // enough because the callback runs within that one ImGui call. A limit of 0 means none.
    struct InputLimit {
        std::size_t characters;
    };

    // Keeps a limited input within its characters while it is typed into,
    // cutting at a character boundary.
    static int LimitCharacters(ImGuiInputTextCallbackData* data) {
        const auto* limit = static_cast<const InputLimit*>(data->UserData);
        if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit || !limit || limit->characters == 0) return 0;
        std::size_t chars = 0;
        int i = 0;
        while (i < data->BufTextLen) {
            // The text is UTF-8, so bytes and characters differ. With a limit of 3, four Cyrillic
            // letters take 8 bytes; the count reaches 3 at byte 6 and the last 2 bytes go. The
            // inner loop skips continuation bytes, so a cut cannot split a letter.
            if (chars == limit->characters) {
                data->DeleteChars(i, data->BufTextLen - i);
                break;
            }
            ++i;
            while (i < data->BufTextLen && (static_cast<unsigned char>(data->Buf[i]) & 0xC0) == 0x80) ++i;
            ++chars;
        }
        return 0;
    }

    void DrawTextInput(TextInput& t, ImDrawList*, ImVec2 pos, ImVec2 size, const Ctx&) {
        PlaceControl(pos.x, pos, size);
        ImGui::PushID(&t);
        if (!t.interactable) ImGui::BeginDisabled();
        // ImGui edits this copy, and the widget gets the result through SetText once the walk is
        // over.
        std::string buffer = t.text;
        ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackEdit;
        // A masked input shows only stand-ins and allows no copying out.
        if (t.masked) flags |= ImGuiInputTextFlags_Password;
        if (!t.interactable) flags |= ImGuiInputTextFlags_ReadOnly;
        InputLimit limit{t.characterLimit};
        const bool changed =
            ImGui::InputTextWithHint("##input", t.placeholder.c_str(), &buffer, flags, &Impl::LimitCharacters, &limit);
        if (!t.interactable) ImGui::EndDisabled();
        ImGui::PopID();
        if (changed && t.interactable)
            Defer(t, [&t, value = std::move(buffer)]() mutable { t.SetText(std::move(value)); });
    }
};

// Keeps the window, the renderer, the sprite source and the log without owning them, so all four
// must outlive this object.
WidgetRenderer::WidgetRenderer(SDL_Window* window, SDL_Renderer* renderer, SpriteSource& sprites, ILog& log)
    : impl_(std::make_unique<Impl>(window, renderer, sprites, log)) {
    impl_->Init();
}

// Has to run while the SDL renderer still exists, as Shutdown frees a texture that belongs to it.
WidgetRenderer::~WidgetRenderer() { impl_->Shutdown(); }

bool WidgetRenderer::HandleEvent(const SDL_Event& event) { return impl_->HandleEvent(event); }

void WidgetRenderer::BeginFrame() { impl_->BeginFrame(); }

void WidgetRenderer::Draw(Engine& engine) { impl_->Draw(engine); }
std::uint64_t WidgetRenderer::Prepare(Engine& engine) { return impl_->Prepare(engine); }
void WidgetRenderer::Render() { impl_->Render(); }
void WidgetRenderer::Finish(Engine& engine) { impl_->Finish(engine); }

// Uses the position ImGui got at the last BeginFrame. HandleEvent works with the position of the
// event itself, so the two can differ in between.
bool WidgetRenderer::PointerOverUi() const {
    ImGui::SetCurrentContext(impl_->context);
    return impl_->UiAt(ImGui::GetIO().MousePos);
}

}  // namespace sotka
