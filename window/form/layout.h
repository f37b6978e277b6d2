/*
 * Describes the whole window as a constexpr table, one row per element, so that what it looks like
 * is data and not code. Elements::build walks kLayout from top to bottom, makes a widget for a row
 * inside the container it names, and turns its twips into pixels on the way. Row order matters: a
 * container must come before the rows it holds, and of two overlapping captions the later one lies
 * on top. After that the table serves as an index, in which handlers reach elements by role or by
 * name, and the font test measures the texts against the same boxes.
 */
#pragma once

#include "colour.h"

#include <array>
#include <optional>
#include <string_view>

namespace window {

using appearance::ColourValue;

// Elements::create turns Label, DropDownList, TextField and Frame into widgets and returns null
// for Window and Timer: build uses the form itself for the first and skips the second. A new kind
// needs a case there, and a place in build's last loop if it must lie above the captions.
enum class Kind { Window, Label, DropDownList, TextField, Frame, Timer };
// Read for labels, where NoAlign comes out as left. Only the horizontal side is chosen here;
// create adds the top alignment itself.
enum class Align { NoAlign, Left, Centre, Right };
// The numbers are point sizes times a hundred: 8.25 pt at 96 dpi is 8.25 * 96 / 72 = 11 pixels,
// and 9.75 pt is 13. FontOf takes the pixel size from the chosen family's row, so a wider family
// may get fewer, such as 10 and 12.
enum class FontKind { Default, Bold825, Bold975 };

// What an element is for. The handlers find the elements they work on by their role; the
// session fields, the swatches and the code fields are named, in their order, by the tables
// of the timetable, the palette and the settings.
enum class Role {
    Form,
    SelectTime, // applies the chosen zone, shows and hides the zone list
    ZoneList,
    LastSittings, // brings back the stored choices
    OpenPanel,    // " Color": shows the colour panel
    Move,         // the drag handle
    Clock,
    Quit, // the window's "X"
    // Shared by four rows, so this role alone does not single out one element.
    CentreName,
    // Its caption, in lower case, ends the name a screen reader gives each opening hour, so
    // rewording the heading rewords those too.
    OpenHeading,
    CloseHeading,
    // Eight rows, opening hours above closing hours. Elements::parts fetches them by the names in
    // timetable::kSessionFields, so a row renamed only here ends the program in Elements::Missing.
    SessionField,
    Ticker,
    CodeField, // a hidden field holding one of the remembered codes
    Panel,     // the colour panel
    // Timer rows leave no widget behind, so asking Elements::get for one by its name would end the
    // program.
    TickerTimer,
    ClockTimer,
    ClosePanel, // the panel's "X"
    PanelHeading,
    // Eighteen rows, nine for the back colour and nine for the text colour. They carry no caption,
    // so their spoken name is put together from appearance::kSwatches and the palette, matched by
    // element name.
    Swatch,
};

// Positions and sizes are kept in twips, the unit the layout was drawn in; they are turned
// into pixels in one place (TwipsToPixels).
struct ElementRow {
    // Becomes the widget's object name and its key in the Elements hash. It must be unique, since
    // a second row of the same name would replace the first in the hash.
    std::string_view name;
    Kind kind;
    // Looked up among the elements built so far. If a row names a container that comes later or
    // does not exist, nothing is created for it and build passes on without a message.
    std::string_view container;
    // Relative to the container, and may reach outside it, where the element is cut off: "Open"
    // starts at -240, which is -16 pixels, and its 73 pixel box centres the word near pixel 20.
    // For the form only the size is used.
    int left, top, width, height;
    std::string_view caption;
    // Without a value the element keeps the back colour it has. If text has no value either, build
    // pins its whole palette, so colours chosen later for the container do not reach it.
    std::optional<ColourValue> back;
    // Without a value, but with a back colour, just the present text colour is pinned, as for the
    // swatches.
    std::optional<ColourValue> text;
    Align align;
    FontKind font;
    // UTF-8, as ToQString expects. If the role also has a spoken description, the tooltip is
    // appended to it on a new line.
    std::string_view tooltip;
    // Not applied to the form. The panel's children say true although the panel starts hidden:
    // they appear together with it.
    bool shownAtStart;
    Role role;
};

// A twip is 1/1440 inch, so 15 of them make one pixel at 96 dpi.
inline constexpr int kTwipsPerPixel = 15;

constexpr int TwipsToPixels(int twips)
{
    // Integer division drops the remainder towards zero: -250 would give -16, not -17. Every
    // position and size in kLayout is a multiple of 15, so nothing is lost; keep new values so, or
    // edges that should meet may end a pixel apart.
    return twips / kTwipsPerPixel;
}

// The design colours, named as they are written in the layout.
inline constexpr ColourValue H80000005 = appearance::kWindowBackground;
// Serves as a back colour here, for "Last Sittings", "Move" and the two panel headings.
inline constexpr ColourValue H80000009 = appearance::kCaptionText;
// The text colour of every label but the swatches, and of the panel.
inline constexpr ColourValue H8000000D = appearance::kHighlight;
inline constexpr std::nullopt_t NoColour = std::nullopt;

// Red is in the lowest byte, the reverse of the usual RRGGBB: 0x000000FF is red, 0x00FF0000 is
// blue, and 0x000080FF, with red FF and green 80, is orange.
constexpr ColourValue Rgb(std::uint32_t bbggrr)
{
    return ColourValue(bbggrr);
}

// Right-aligned in a box 201 pixels wide that starts at -200, so at first just the last pixel
// column of the box lies inside the form.
inline constexpr std::string_view kTickerCaption = "halvora@example.com ";

// 563 by 140 pixels, which build sets as a fixed size. The elements furthest right, the window's
// "X" and the panel, end at 8415 twips, two pixels short of the edge.
inline constexpr int kFormWidth = 8445;
inline constexpr int kFormHeight = 2100;

namespace rows {
using enum Kind;
using enum Align;
using enum FontKind;
using enum Role;

// clang-format off
inline constexpr auto kLayout = std::to_array<ElementRow>({
//   name       kind          container  left   top   width height caption          back       text       align    font     tooltip               shown  role
    {"Form1",   Window,       "",        0,     0,    kFormWidth, kFormHeight, "Form1", H80000005, NoColour, NoAlign, Default, "",                    true,  Form        },
    {"Label17", Label,        "Form1",   0,     120,  1095, 255,  "Select Time",    H80000005, H8000000D, Centre, Bold825, "GMT الفرق عن",          true,  SelectTime  },
    {"Combo1",  DropDownList, "Form1",   1200,  0,    1215, 315,  "",               NoColour,  NoColour,  NoAlign, Default, "",                    false, ZoneList    },
    {"Label42", Label,        "Form1",   2400,  120,  1215, 255,  "Last Sittings",  H80000009, H8000000D, Centre, Bold825, "إعداداتك الأخيرة",      true,  LastSittings},
    {"Label6",  Label,        "Form1",   4080,  120,  735,  255,  " Color",         H80000005, H8000000D, Left,   Bold825, "لون الخط والخلفية",     true,  OpenPanel   },
    {"Label34", Label,        "Form1",   5520,  120,  615,  255,  "Move",           H80000009, H8000000D, Centre, Bold825, "إنقر وحرك",             true,  Move        },
    {"Label31", Label,        "Form1",   6840,  120,  1095, 255,  "",               H80000005, H8000000D, Centre, Bold825, "",                    true,  Clock       },
    {"Label5",  Label,        "Form1",   8160,  120,  255,  255,  "X",              H80000005, H8000000D, Centre, Bold975, "",                    true,  Quit        },
    {"Label1",  Label,        "Form1",   1320,  600,  1095, 255,  "New York",       H80000005, H8000000D, Centre, Bold825, "",                    true,  CentreName  },
    {"Label2",  Label,        "Form1",   2880,  600,  1095, 255,  "London",         H80000005, H8000000D, Centre, Bold825, "",                    true,  CentreName  },
    {"Label4",  Label,        "Form1",   4560,  600,  1095, 255,  "Sedny",          H80000005, H8000000D, Centre, Bold825, "",                    true,  CentreName  },
    {"Label3",  Label,        "Form1",   6240,  600,  1095, 255,  "Tokyo",          H80000005, H8000000D, Centre, Bold825, "",                    true,  CentreName  },
    {"Label29", Label,        "Form1",   -240,  1080, 1095, 255,  "Open",           H80000005, H8000000D, Centre, Bold825, "",                    true,  OpenHeading },
    {"Label33", Label,        "Form1",   1440,  1080, 855,  255,  "",               H80000005, H8000000D, Centre, Bold825, "",                    true,  SessionField},
    {"Label36", Label,        "Form1",   3000,  1080, 855,  255,  "",               H80000005, H8000000D, Centre, Bold825, "",                    true,  SessionField},
    {"Label38", Label,        "Form1",   4680,  1080, 855,  255,  "",               H80000005, H8000000D, Centre, Bold825, "",                    true,  SessionField},
    {"Label40", Label,        "Form1",   6360,  1080, 855,  255,  "",               H80000005, H8000000D, Centre, Bold825, "",                    true,  SessionField},
    {"Label30", Label,        "Form1",   -240,  1440, 1095, 255,  "Close",          H80000005, H8000000D, Centre, Bold825, "",                    true,  CloseHeading},
    {"Label35", Label,        "Form1",   1440,  1440, 855,  255,  "",               H80000005, H8000000D, Centre, Bold825, "",                    true,  SessionField},
    {"Label37", Label,        "Form1",   3000,  1440, 855,  255,  "",               H80000005, H8000000D, Centre, Bold825, "",                    true,  SessionField},
    {"Label39", Label,        "Form1",   4680,  1440, 855,  255,  "",               H80000005, H8000000D, Centre, Bold825, "",                    true,  SessionField},
    {"Label41", Label,        "Form1",   6360,  1440, 855,  255,  "",               H80000005, H8000000D, Centre, Bold825, "",                    true,  SessionField},
    {"Label32", Label,        "Form1",   -3000, 1800, 3015, 255,  kTickerCaption,   H80000005, H8000000D, Right,  Bold975, "",                    true,  Ticker      },
    {"Text1",   TextField,    "Form1",   7440,  1320, 375,  285,  "",               NoColour,  NoColour,  Centre, Default, "",                    false, CodeField   },
    {"Text2",   TextField,    "Form1",   7440,  1560, 375,  285,  "",               NoColour,  NoColour,  Centre, Default, "",                    false, CodeField   },
    {"Text3",   TextField,    "Form1",   7440,  1800, 375,  285,  "",               NoColour,  NoColour,  Centre, Default, "",                    false, CodeField   },
    {"Frame1",  Frame,        "Form1",   4080,  120,  4335, 1455, "Color",          H80000005, H8000000D, NoAlign, Bold825, "",                    false, Panel       },
    {"Timer1",  Timer,        "Form1",   0,     0,    0,    0,    "",               NoColour,  NoColour,  NoAlign, Default, "",                    true,  TickerTimer },
    {"Timer3",  Timer,        "Form1",   0,     0,    0,    0,    "",               NoColour,  NoColour,  NoAlign, Default, "",                    true,  ClockTimer  },
    // The colour panel; positions are relative to the panel.
    {"Label16", Label,        "Frame1",  3960,  120,  255,  255,  "X",              H80000005, H8000000D, Centre, Bold975, "",                    true,  ClosePanel  },
    {"Label18", Label,        "Frame1",  120,   480,  1095, 255,  "Back Color",     H80000009, H8000000D, Left,   Default, "",                    true,  PanelHeading},
    {"Label26", Label,        "Frame1",  1080,  480,  255,  255,  "",               Rgb(0x000000FF), NoColour, NoAlign, Default, "",                    true,  Swatch      },
    {"Label25", Label,        "Frame1",  1440,  480,  255,  255,  "",               Rgb(0x00808080), NoColour, NoAlign, Default, "",                    true,  Swatch      },
    {"Label24", Label,        "Frame1",  1800,  480,  255,  255,  "",               Rgb(0x000080FF), NoColour, NoAlign, Default, "",                    true,  Swatch      },
    {"Label23", Label,        "Frame1",  2160,  480,  255,  255,  "",               Rgb(0x0000FFFF), NoColour, NoAlign, Default, "",                    true,  Swatch      },
    {"Label22", Label,        "Frame1",  2520,  480,  255,  255,  "",               Rgb(0x0000FF00), NoColour, NoAlign, Default, "",                    true,  Swatch      },
    {"Label21", Label,        "Frame1",  2880,  480,  255,  255,  "",               Rgb(0x00FFFF00), NoColour, NoAlign, Default, "",                    true,  Swatch      },
    {"Label20", Label,        "Frame1",  3240,  480,  255,  255,  "",               Rgb(0x00FF0000), NoColour, NoAlign, Default, "",                    true,  Swatch      },
    {"Label19", Label,        "Frame1",  3600,  480,  255,  255,  "",               Rgb(0x00FF00FF), NoColour, NoAlign, Default, "",                    true,  Swatch      },
    {"Label28", Label,        "Frame1",  3960,  480,  255,  255,  "",               Rgb(0x00FFFFFF), NoColour, NoAlign, Default, "",                    true,  Swatch      },
    {"Label7",  Label,        "Frame1",  120,   1080, 735,  255,  "Text Color",     H80000009, H8000000D, Centre, Default, "",                    true,  PanelHeading},
    {"Label8",  Label,        "Frame1",  1080,  1080, 255,  255,  "",               Rgb(0x000000FF), NoColour, NoAlign, Default, "",                    true,  Swatch      },
    {"Label9",  Label,        "Frame1",  1440,  1080, 255,  255,  "",               Rgb(0x00808080), NoColour, NoAlign, Default, "",                    true,  Swatch      },
    {"Label10", Label,        "Frame1",  1800,  1080, 255,  255,  "",               Rgb(0x000080FF), NoColour, NoAlign, Default, "",                    true,  Swatch      },
    {"Label11", Label,        "Frame1",  2160,  1080, 255,  255,  "",               Rgb(0x0000FFFF), NoColour, NoAlign, Default, "",                    true,  Swatch      },
    {"Label12", Label,        "Frame1",  2520,  1080, 255,  255,  "",               Rgb(0x0000FF00), NoColour, NoAlign, Default, "",                    true,  Swatch      },
    {"Label13", Label,        "Frame1",  2880,  1080, 255,  255,  "",               Rgb(0x00FFFF00), NoColour, NoAlign, Default, "",                    true,  Swatch      },
    {"Label14", Label,        "Frame1",  3240,  1080, 255,  255,  "",               Rgb(0x00FF0000), NoColour, NoAlign, Default, "",                    true,  Swatch      },
    {"Label15", Label,        "Frame1",  3600,  1080, 255,  255,  "",               Rgb(0x00FF00FF), NoColour, NoAlign, Default, "",                    true,  Swatch      },
    {"Label27", Label,        "Frame1",  3960,  1080, 255,  255,  "",               Rgb(0x00FFFFFF), NoColour, NoAlign, Default, "",                    true,  Swatch      },
});
// clang-format on
} // namespace rows

using rows::kLayout;

// Timer periods at start, in milliseconds.
inline constexpr int kTickerPeriodMs = 1;
// The clock shows whole seconds, so ten ticks a second keep the shown second at most about a tenth
// behind. The period stands here because a timer's row has no column for it.
inline constexpr int kClockPeriodMs = 100;

} // namespace window
