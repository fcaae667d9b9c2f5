// Scroll areas, popups, drop-downs, floating windows, tooltips and the native text field.
#include "framework/gui/containers.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include "framework/gui/widgets.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::gui {
namespace {

// ---- scroll areas and the wheel

struct ScrollFixture {
  // The flags and results come before the harness because members are initialised in declaration
  // order and the harness callback uses them through this. That captured pointer also means a
  // fixture must stay where it was built: a copy's callback would still write to the first object.
  bool widget_takes_wheel = false;
  float content_top = 0.0f;  // where the content's first row is drawn this frame
  Response area;
  testing::GuiHarness h{[this](Ui& ui) {
                          // The 300 x 200 box is smaller than the 400 x 300 viewport, which leaves
                          // a margin where a wheel event misses the area.
                          ui.allocate_ui_with_layout({300, 200}, Layout::top_down(), [this](Ui& box) {
                            area =
                                ScrollArea::vertical()
                                    .id_salt("area")
                                    .auto_shrink(false, false)
                                    .show(box,
                                          [this](Ui& content) {
                                            // The first row covers y 0 to 40 while unscrolled, so
                                            // a test picks the row or the space below it by the
                                            // pointer's y alone.
                                            const Response first = content.allocate_response({280, 40}, Sense::hover());
                                            content_top = first.rect.top();
                                            // Called for its effect, not its value: taking the
                                            // delta during the frame leaves nothing for the area
                                            // to scroll by.
                                            if (widget_takes_wheel && first.hovered())
                                              content.input().take_wheel_delta_y();
                                            // Content far taller than the 200 high box, so a
                                            // scroll of 50 is nowhere near the lower limit.
                                            content.allocate_space({280, 2000});
                                          })
                                    .response;
                          });
                        },
                        {},
                        {.width = 400, .height = 300}};
};

// The steps share one fixture, so each starts from the offset the last one left: 0, then -50, then
// -50 + 500 clamped back to 0. Three frames after each event give the scroll time to show in the
// drawn position.
TEST(ScrollArea, UnconsumedWheelScrollsTheAreaUnderThePointer) {
  ScrollFixture f;
  f.h.run_frames(3);
  EXPECT_FLOAT_EQ(f.content_top, 0.0f);
  EXPECT_EQ(f.area.rect.size(), (Vec2{300, 200})) << "auto-shrink off: the area fills its space";
  f.h.wheel({100, 20}, -50.0f);  // wheel down: content moves up
  f.h.run_frames(3);
  EXPECT_FLOAT_EQ(f.content_top, -50.0f);
  f.h.wheel({100, 20}, 500.0f);  // far up: clamped at the top
  f.h.run_frames(3);
  EXPECT_FLOAT_EQ(f.content_top, 0.0f);
  f.h.wheel({350, 250}, -50.0f);  // outside the area: nothing scrolls
  f.h.run_frames(3);
  EXPECT_FLOAT_EQ(f.content_top, 0.0f);
}

TEST(ScrollArea, WheelTakenByAWidgetDoesNotScroll) {
  ScrollFixture f;
  f.widget_takes_wheel = true;
  f.h.run_frames(3);
  f.h.wheel({100, 20}, -50.0f);  // over the widget that takes it
  f.h.run_frames(3);
  EXPECT_FLOAT_EQ(f.content_top, 0.0f);
  // The row never moved, so y 120 is still below its 40 and the same wheel step now reaches the
  // area.
  f.h.wheel({100, 120}, -50.0f);  // elsewhere in the area
  f.h.run_frames(3);
  EXPECT_FLOAT_EQ(f.content_top, -50.0f);
}

TEST(ScrollArea, InnerAreaThatCannotScrollLeavesTheWheelToTheOuter) {
  float outer_top = 0.0f;
  testing::GuiHarness h(
      [&](Ui& ui) {
        // The two areas have different id salts, which keeps their scroll states apart.
        ScrollArea::vertical().id_salt("outer").auto_shrink(false, false).show(ui, [&](Ui& outer) {
          outer_top = outer.allocate_space({10, 10}).top();
          outer.allocate_ui_with_layout({200, 100}, Layout::top_down(), [](Ui& box) {
            // The inner area is 100 high and its content 50, so it has no scroll range although
            // the pointer is over it.
            ScrollArea::vertical().id_salt("inner").auto_shrink(false, false).show(box, [](Ui& inner) {
              inner.allocate_space({100, 50});  // fits: cannot scroll
            });
          });
          // Gives the outer area something to scroll; without it neither area could move and the
          // test would show nothing.
          outer.allocate_space({10, 3000});
        });
      },
      {}, {.width = 400, .height = 300});
  h.run_frames(3);
  // The point has to lie in the inner area: that box starts below the 10 high first row and is 100
  // high, so y 40 falls inside.
  h.wheel({50, 40}, -30.0f);
  h.run_frames(3);
  EXPECT_FLOAT_EQ(outer_top, -30.0f);
}

// ---- popups and drop-downs

TEST(Popup, TogglesFromItsOpenerAndClosesOnAClickOutside) {
  int body_frames = 0;
  Rect opener_rect;
  testing::GuiHarness h([&](Ui& ui) {
    const Id pid = ui.make_persistent_id("menu");
    const Response opener = ui.button("Open");
    opener_rect = opener.rect;
    // Toggling must come before popup_below_widget so that the popup sees the new state in the
    // same frame.
    if (opener.clicked()) ui.ctx().toggle_popup(pid);
    popup_below_widget(ui, pid, opener, [&](Ui& p) {
      ++body_frames;
      p.label("inside");
    });
  });
  h.run_frames(2);
  // Rebuilds the id that make_persistent_id("menu") gives in the root Ui, so the two must change
  // together. A mismatch would make the popup look closed for good.
  const auto is_open = [&] { return h.context().is_popup_open(Id("brimholt-root").with("menu")); };
  h.click(opener_rect.center());
  h.run_frame();
  EXPECT_TRUE(is_open());
  EXPECT_GT(body_frames, 0);
  // The opener lies outside the popup body, so this click must not be handled twice: a close for
  // the outside click followed by the toggle would open the popup again.
  h.click(opener_rect.center());
  h.run_frames(2);
  EXPECT_FALSE(is_open()) << "a second click on the opener closes it";
  h.click(opener_rect.center());
  h.run_frame();
  ASSERT_TRUE(is_open());
  h.click({700, 600});
  h.run_frames(2);
  EXPECT_FALSE(is_open()) << "a click outside closes it";
}

TEST(ComboBox, ChoosingAnEntryClosesTheList) {
  int selected = 0;
  Rect button;
  testing::GuiHarness h([&](Ui& ui) {
    const char* names[] = {"Bell", "Notch"};
    // The button text is read before the list body can change the selection, so a new choice shows
    // on the button one frame later.
    button = ComboBox("eq-band-type")
                 .selected_text(names[selected])
                 .show_ui(ui,
                          [&](Ui& list) {
                            for (int i = 0; i < 2; ++i)
                              if (list.selectable_label(selected == i, names[i]).clicked()) selected = i;
                          })
                 .response.rect;
  });
  h.run_frames(2);
  h.click(button.center());
  h.run_frames(3);
  // With the first entry selected, the second name can come only from the open list, so finding it
  // proves that the list is showing.
  const auto notch = h.text_center("Notch");
  ASSERT_TRUE(notch) << "the list shows its entries";
  h.click(*notch);
  h.run_frames(2);
  EXPECT_EQ(selected, 1);
  // Once the second entry is chosen, the first name has no place but the list, so its absence
  // shows that the list is gone.
  EXPECT_FALSE(h.text_center("Bell")) << "the list closed";
  EXPECT_TRUE(h.text_center("Notch")) << "the button shows the choice";
}

TEST(ContextMenu, OpensOnSecondaryClickAndCloseMenuClosesIt) {
  bool open = false;
  bool close_now = false;
  testing::GuiHarness h([&](Ui& ui) {
    const Response r = ui.allocate_response({200, 100}, Sense::click_only());
    // context_menu reports whether the menu is open, and the result is stored each frame for the
    // checks outside the callback.
    open = r.context_menu([&](Ui& m) {
      m.label("Band 3");
      if (close_now) m.close_menu();
    });
  });
  h.run_frames(2);
  h.click({50, 50}, PointerButton::Secondary);
  h.run_frame();
  EXPECT_TRUE(open);
  EXPECT_TRUE(h.text_center("Band 3"));
  close_now = true;
  // The first frame runs the body, which asks for the close; the second lets the returned flag
  // reflect it.
  h.run_frames(2);
  EXPECT_FALSE(open);
}

// ---- floating windows

TEST(Window, OpenFlagAndFirstUseSize) {
  bool open = false;
  Rect content;
  testing::GuiHarness h([&](Ui& ui) {
    if (ui.button("Signal detail").clicked()) open = !open;
    // The title and the id are set apart, so the window keeps its identity if the title text
    // changes.
    Window("Signal detail / detector & envelope lanes")
        .id(ui.id().with("signal-detail-window"))
        .open(&open)
        .default_size({900, 280})
        .show(ui.ctx(), [&](Ui& w) { content = w.label("lanes").rect; });
  });
  h.run_frames(2);
  EXPECT_FALSE(h.text_center("lanes")) << "closed: no content";
  // The window is still closed here, so the button is the one place where this text is drawn and
  // the click can't land on the title.
  h.click(*h.text_center("Signal detail"));
  h.run_frames(2);
  ASSERT_TRUE(open);
  EXPECT_TRUE(h.text_center("lanes"));
  const ImGuiWindow* w = nullptr;
  // ImGui takes a window's identity from what follows "###" and shows what comes before it.
  // Matching up to the marker checks the visible title without depending on the id's text.
  for (ImGuiWindow* candidate : h.context().imgui_context()->Windows)
    if (std::string_view(candidate->Name).starts_with("Signal detail / detector & envelope lanes###")) w = candidate;
  ASSERT_NE(w, nullptr);
  // Read from ImGui's own window, since the content rectangle would tell the label's size and not
  // the window's.
  EXPECT_FLOAT_EQ(w->Size.x, 900.0f);
  EXPECT_FLOAT_EQ(w->Size.y, 280.0f);

  // The title bar's close control clears the bound flag.
  const ImVec2 close_button(w->Pos.x + w->Size.x - 10.0f, w->Pos.y + 8.0f);
  h.click({close_button.x, close_button.y});
  h.run_frame();
  EXPECT_FALSE(open);
}

// ---- tooltips

TEST(Tooltip, HoverTextShowsOnlyWhileHoveredAndEnabled) {
  bool enabled = true;
  testing::GuiHarness h([&](Ui& ui) {
    // The flag is read each frame, so the same button can switch between its enabled and its
    // disabled hover text.
    ui.add_enabled_ui(enabled, [](Ui& inner) {
      inner.button("Power").on_hover_text("Power / Bypass · host-automatable").on_disabled_hover_text("not now");
    });
  });
  h.run_frames(2);
  EXPECT_TRUE(h.find_text("host-automatable").empty());
  // The tooltip also contains this word, so the button is looked up while no tooltip is showing.
  h.move_to(*h.text_center("Power"));
  h.run_frames(2);
  EXPECT_EQ(h.find_text("host-automatable").size(), 1u);
  // The pointer stays put: only the enabled state changes, and the text under it has to swap
  // without a new movement.
  enabled = false;
  h.run_frames(2);
  EXPECT_TRUE(h.find_text("host-automatable").empty());
  EXPECT_EQ(h.find_text("not now").size(), 1u);
}

TEST(Tooltip, HoverUiOfFixedWidthWrapsItsLabels) {
  Rect label;
  testing::GuiHarness h([&](Ui& ui) {
    // The width is an upper bound for the label's line, which makes the long text wrap instead of
    // widening the popup.
    ui.allocate_response({100, 50}, Sense::hover()).on_hover_ui_width(460.0f, [&](Ui& tip) {
      label = tip.label(
                     "A long product help text that certainly does not fit on a single line of a four hundred "
                     "and sixty point wide hover popup, so it wraps.")
                  .rect;
    });
  });
  h.move_to({50, 25});
  h.run_frames(3);
  // Both checks are needed: the width shows that the limit holds, and the height shows that the
  // text went on to further lines instead of being cut short.
  EXPECT_LE(label.width(), 460.0f);
  EXPECT_GT(label.height(), 20.0f);
}

// ---- the native text field

TEST(TextEdit, FocusRequestTypingEnterAndTheHostKeys) {
  std::string text = "0.5";
  Response field;
  bool request = false;
  testing::GuiHarness h([&](Ui& ui) {
    // The request is made for a single frame. Left set, it would ask for the focus again after
    // Enter and the field would not stay unfocused.
    if (request) {
      ui.ctx().request_focus(Id("entry"));
      request = false;
    }
    field = TextEdit::singleline(&text).id(Id("entry")).show(ui);
  });
  h.run_frames(2);
  EXPECT_FALSE(h.context().text_input_focused());
  request = true;
  h.run_frames(3);
  EXPECT_TRUE(field.has_focus());
  EXPECT_TRUE(h.context().text_input_focused());

  // Moves the caret behind the existing text, so that the typed digit is appended and gives 0.57
  // wherever the focus placed the caret.
  h.key("End");
  h.run_frame();
  // The character and the key are separate inputs. The text must take the digit once, from the
  // character, while the key event must be kept from the host.
  h.type_text("7");
  h.key("7");
  h.run_frame();
  EXPECT_TRUE(field.changed());
  EXPECT_EQ(text, "0.57");
  EXPECT_TRUE(h.last_output().unconsumed_keys.empty()) << "keys typed into the field stay in the editor";

  h.key("Enter");
  h.run_frame();
  // Checked after exactly one frame, because the response is replaced each frame and the loss of
  // focus is news only in the frame where it happens.
  EXPECT_TRUE(field.lost_focus());
  h.run_frames(2);
  EXPECT_FALSE(field.has_focus());
  EXPECT_FALSE(h.context().text_input_focused());
  h.key("a");
  h.run_frame();
  EXPECT_EQ(text, "0.57") << "no keys reach an unfocused field";
  // One key call leaves two events, the press and the release, and with no field focused both go
  // back to the host.
  EXPECT_EQ(h.last_output().unconsumed_keys.size(), 2u);
}

TEST(TextEdit, ClickingACustomWidgetTakesTheFocusAway) {
  std::string text;
  Response field;
  Rect custom;
  testing::GuiHarness h([&](Ui& ui) {
    field = TextEdit::singleline(&text).id(Id("entry")).show(ui);
    // This widget accepts clicks but no text, so the field has to lose the focus without another
    // field gaining it.
    custom = ui.allocate_response({100, 40}, Sense::click_only()).rect;
  });
  h.run_frames(2);
  h.click(field.rect.center());
  h.run_frames(2);
  ASSERT_TRUE(field.has_focus());
  h.click(custom.center());
  h.run_frames(2);
  EXPECT_FALSE(field.has_focus());
}

TEST(DragValue, DraggingChangesTheValueAtItsSpeedAndClamps) {
  float value = 0.0f;
  Response r;
  testing::GuiHarness h(
      [&](Ui& ui) { r = DragValue(&value).speed(0.1f).range(-24.0f, 24.0f).fixed_decimals(1).suffix(" dB").show(ui); });
  h.run_frames(2);
  // A copy of the centre, so both drags start from the same point whatever later frames do to the
  // response.
  const Vec2 c = r.rect.center();
  h.drag(c, c + Vec2{50, 0}, 5);
  // 50 points at 0.1 per point make 5.0; the tolerance of 0.6 allows for six points of travel that
  // don't count.
  EXPECT_NEAR(value, 5.0f, 0.6f);
  h.run_frames(30);  // not a double-click (that would open the typing field)
  // 600 points would add about 60 to the 5 already there, well past the upper end, so the value
  // has to stop at exactly 24.
  h.drag(c, c + Vec2{600, 0}, 5);
  EXPECT_FLOAT_EQ(value, 24.0f);
}

}  // namespace
}  // namespace brimholt::gui

namespace brimholt::gui {
namespace {

TEST(ContextMenu, SubmenuOpensOnHoverAndAChoiceClosesTheWholeMenu) {
  int chosen = -1;
  bool menu_open = false;
  testing::GuiHarness h([&](Ui& ui) {
    const Response r = ui.allocate_response({300, 200}, Sense::click_only());
    menu_open = r.context_menu([&](Ui& m) {
      m.strong("Band 3");
      m.menu_button("Filter type", [&](Ui& sub) {
        for (const char* name : {"Bell", "Notch"}) {
          if (sub.selectable_label(false, name).clicked()) {
            // The string_view makes this a comparison of the text; two char pointers would compare
            // addresses. The results 5 and 2 differ from each other and from the initial -1, so a
            // missed click can't pass for a choice.
            chosen = std::string_view(name) == "Notch" ? 5 : 2;
            // Called on the submenu's Ui, yet it must close the parent menu too, which the last
            // two checks confirm.
            sub.close_menu();
          }
        }
      });
    });
  });
  h.run_frames(2);
  h.click({50, 50}, PointerButton::Secondary);
  h.run_frames(2);
  const auto entry = h.find_drawn_text("Filter type");
  ASSERT_TRUE(entry) << "the submenu entry is drawn by the toolkit";
  h.move_to(entry->rect.center());
  h.run_frames(3);
  const auto notch = h.text_center("Notch");
  ASSERT_TRUE(notch) << "hovering the entry opens the submenu";
  // Walks the pointer over the entry's right edge as a user would. The submenu has to survive the
  // crossing, and its entry is looked up again afterwards.
  h.move_to({entry->rect.right() + 4.0f, entry->rect.center().y});
  h.run_frames(2);
  h.click(*h.text_center("Notch"));
  h.run_frames(2);
  EXPECT_EQ(chosen, 5);
  EXPECT_FALSE(menu_open);
  EXPECT_FALSE(h.text_center("Band 3"));
}

TEST(Window, ContentTakesTheStyleOfTheUiItIsShownFrom) {
  const Color32 accent = Color32::from_rgb(90, 174, 255);
  Color32 seen;
  bool open = true;
  testing::GuiHarness h([&](Ui& ui) {
    // The change is made on this Ui, not on the context, so the window can see it only by taking
    // the style of the Ui passed to show.
    ui.style_mut().visuals.selection.stroke.color = accent;
    Window("Drawer").open(&open).show(ui, [&](Ui& w) { seen = w.visuals().selection.stroke.color; });
  });
  h.run_frames(2);
  EXPECT_EQ(seen, accent);
}

TEST(Harness, DrawnTextsIncludeNativeWidgetsAndSpaces) {
  std::string text = "typed text";
  float value = 1.5f;
  bool open = true;
  // Mixes text fields and window titles with a plain label, so one search has to find text from
  // all of these sources.
  testing::GuiHarness h([&](Ui& ui) {
    TextEdit::singleline(&text).show(ui);
    DragValue(&value).fixed_decimals(1).suffix(" dB").show(ui);
    ui.label("Drag knobs vertically");
    Window("Amplitude distribution").open(&open).default_size({400, 200}).show(ui, [](Ui& w) { w.label("x"); });
  });
  h.run_frames(3);
  EXPECT_TRUE(h.find_drawn_text("typed text"));
  EXPECT_TRUE(h.find_drawn_text("1.5 dB"));
  EXPECT_TRUE(h.find_drawn_text("Drag knobs vertically"));
  EXPECT_TRUE(h.find_drawn_text("Amplitude distribution"));
}

TEST(Input, DoublePressIsReportedOnTheSecondPress) {
  bool second = false;
  // Latched with ||, because the report may be gone by the next frame and click can run more than
  // one.
  testing::GuiHarness h([&](Ui& ui) { second = second || ui.input().double_pressed(PointerButton::Primary); });
  h.click({10, 10});
  EXPECT_FALSE(second);
  // Two points across and one down from the first press: small movements between the presses must
  // still count as a double press.
  h.click({12, 11});
  EXPECT_TRUE(second);
}

}  // namespace
}  // namespace brimholt::gui

namespace brimholt::gui {
namespace {

TEST(CollapsingHeader, ClosedByDefaultClickOpensAndTheStateIsRemembered) {
  int body_frames = 0;
  testing::GuiHarness h([&](Ui& ui) {
    CollapsingHeader("Transient detail · tune / pan").show(ui, [&](Ui& body) {
      ++body_frames;
      body.label("NOISE SNAP");
    });
  });
  h.run_frames(2);
  EXPECT_EQ(body_frames, 0);
  h.click(*h.text_center("Transient detail · tune / pan"));
  h.run_frames(2);
  EXPECT_GT(body_frames, 0);
  // The open state is stored under an id made from the header text alone, so changing the text
  // also changes which state is remembered.
  EXPECT_EQ(h.context().memory().get<bool>(Id("Transient detail · tune / pan")), true);
}

TEST(Columns, EqualWidthsAndTheRowTakesTheTallestColumn) {
  std::vector<Rect> cells;
  Rect after;
  testing::GuiHarness h(
      [&](Ui& ui) {
        // The spacing is fixed here because the expected positions are built from it: (324 - 2 *
        // 12) / 3 = 100 per column.
        ui.style_mut().spacing.item_spacing = {12.0f, 8.0f};
        // The callback runs once per frame, and without the clear the cells of several frames
        // would pile up.
        cells.clear();
        columns(ui, 3, [&](std::span<Ui> cols) {
          // Heights of 10, 20 and 30 make the last column the tallest, so the next item starts at
          // 30 plus the spacing of 8. The cells are 20 wide, which shows that the column positions
          // don't follow the content.
          for (std::size_t i = 0; i < cols.size(); ++i) cells.push_back(cols[i].allocate_space({20, 10.0f * (i + 1)}));
        });
        after = ui.allocate_space({10, 10});
      },
      {}, {.width = 324, .height = 200});
  h.run_frame();
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_FLOAT_EQ(cells[1].left(), 100.0f + 12.0f);
  EXPECT_FLOAT_EQ(cells[2].left(), 2.0f * (100.0f + 12.0f));
  EXPECT_FLOAT_EQ(after.top(), 30.0f + 8.0f);
}

// Escape closes the innermost open popup, and only it: a submenu before its menu, the menu
// before nothing else; a floating window stays open. With no popup open the key is not the
// popups' (it goes on to the widgets and the host).
TEST(Popup, EscapeClosesTheInnermostOpenPopupAndNothingElse) {
  bool menu_open = false;
  bool window_open = true;
  // A fixed id that doesn't depend on the enclosing menu, so the test can query the submenu from
  // outside the frame.
  const Id sub_id = Id("escape-test-submenu");
  testing::GuiHarness h([&](Ui& ui) {
    const Response r = ui.allocate_response({300, 200}, Sense::click_only());
    Window("Drawer")
        .id(Id("escape-test-window"))
        .open(&window_open)
        .default_pos({400, 300})
        .default_size({300, 200})
        .show(ui.ctx(), [](Ui& w) { w.label("drawer body"); });
    menu_open = r.context_menu([&](Ui& m) {
      m.strong("Band 3");
      const Response more = m.button("More");
      if (more.clicked()) m.ctx().open_popup(sub_id);
      popup_below_widget(m, sub_id, more, [](Ui& sub) { sub.label("Notch"); });
    });
  });
  h.run_frames(2);
  h.click({50, 50}, PointerButton::Secondary);
  h.run_frames(2);
  ASSERT_TRUE(menu_open);
  h.click(*h.text_center("More"));
  h.run_frames(2);
  ASSERT_TRUE(h.context().is_popup_open(sub_id));
  ASSERT_TRUE(h.text_center("Notch"));

  struct Step {
    const char* what;
    bool submenu_open;
    bool menu_open;
    bool key_left_over;  // the key reaches the host
  };
  // The steps run in order on one harness, and each relies on the popups that the step before left
  // open.
  for (const Step& step : {Step{"the first press closes the inner popup", false, true, false},
                           Step{"the second closes the menu", false, false, false},
                           Step{"the third finds no popup and is not taken", false, false, true}}) {
    SCOPED_TRACE(step.what);
    h.key("Escape");
    const FrameOutput& out = h.run_frame();
    bool left_over = false;
    // Counts presses alone, since the release of a key may reach the host separately. The result
    // is copied out before the next frame, as the output is held by reference.
    for (const InputEvent& e : out.unconsumed_keys) left_over = left_over || (e.key == "Escape" && e.pressed);
    // menu_open is written inside the callback, so one more frame is run to let it show the state
    // after the close.
    h.run_frame();
    EXPECT_EQ(h.context().is_popup_open(sub_id), step.submenu_open);
    EXPECT_EQ(menu_open, step.menu_open);
    EXPECT_EQ(left_over, step.key_left_over);
    EXPECT_TRUE(window_open) << "a floating window is no popup";
    EXPECT_TRUE(h.text_center("drawer body"));
  }
}

}  // namespace
}  // namespace brimholt::gui
