#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QWidget;

namespace kalvory::theme {

inline const QColor kAccent{0x4E, 0x1A, 0x2A}; // the dark maroon of buttons and headers
inline const QColor kSuccess{0x2E, 0x7D, 0x32};
inline const QColor kError{0xC6, 0x28, 0x28};
inline const QColor kDarkGrey{0x42, 0x42, 0x42};
inline const QColor kCard{0xFF, 0xFF, 0xFF};
inline const QColor kBackground{0xF4, 0xF1, 0xF2};
inline const QColor kWarning{0xE6, 0x8A, 0x00}; // amber: unsynced data, a stale catalogue

// Text.
inline const QColor kText{0x21, 0x21, 0x21};
inline const QColor kMutedText{0x75, 0x75, 0x75};   // secondary lines, empty-list notes
inline const QColor kCaptionText{0x6D, 0x6D, 0x6D}; // small capitals over a payment field
inline const QColor kHintText{0x8A, 0x8A, 0x8A};    // a picker showing its hint, nothing chosen
inline const QColor kPromptText{0x8A, 0x80, 0x84};  // the counter's "Select item" button
inline const QColor kDisabledText{0xA0, 0xA0, 0xA0};
inline const QColor kOnAccentSubtitle{0xF1, 0xDE, 0xE4}; // a second line on a maroon header bar

// Lines and borders.
inline const QColor kFieldBorder{0xC9, 0xBF, 0xC3};       // text fields and the buttons beside them
inline const QColor kDialogFieldBorder{0xCF, 0xC4, 0xC8}; // text fields inside the payment and counter dialogs
inline const QColor kBorder{0xE4, 0xDC, 0xDF};            // cards, dividers, sale table lines
inline const QColor kPanelBorder{0xE6, 0xDD, 0xE0};       // panels and header/footer rules in dialogs
inline const QColor kDialogBorder{0xD9, 0xCD, 0xD1};      // the outline of a dialog card
inline const QColor kDialogRule{0xE0, 0xD6, 0xDA};
inline const QColor kDetailRule{0xE6, 0xE1, 0xE3};    // the rules inside an opened sale
inline const QColor kNeutralBorder{0xE0, 0xE0, 0xE0}; // an unselected batch row
inline const QColor kDisabledBorder{0xD0, 0xD0, 0xD0};
inline const QColor kScrollHandle{0xCD, 0xBF, 0xC4};

// Fills.
inline const QColor kAccentTint{0xF3, 0xE8, 0xEC}; // table header strip, icon tiles, hover on an outlined tool button
inline const QColor kPressTint{0xF3, 0xE7, 0xEB};  // a hovered or focused dialog button, the bill number chip
inline const QColor kAccentSelection{0x4E, 0x1A, 0x2A, 0x22}; // the chosen row of a list
inline const QColor kHoverFill{0xFC, 0xFA, 0xFB};             // a hovered closed sale card
inline const QColor kReadOnlyFill{0xFA, 0xF7, 0xF8};          // computed cells of the sale table
inline const QColor kReadOnlyField{0xEF, 0xED, 0xEE};         // a read-only payment field
inline const QColor kNeutralFill{0xEE, 0xEE, 0xEE};           // grey badges, list separators, a close button
inline const QColor kNeutralFillFocus{0xDD, 0xDD, 0xDD};
inline const QColor kErrorTint{0xFD, 0xEC, 0xEC};       // under a hovered delete button
inline const QColor kErrorHalo{0xFF, 0xEB, 0xEE};       // behind a confirmation's warning icon
inline const QColor kPreviewBackdrop{0xF2, 0xEE, 0xF0}; // around a receipt preview's paper
inline const QColor kEmptyStateIcon{0xB0, 0xA6, 0xAA};

// The credit balance card: amber on cream.
inline const QColor kCreditFill{0xFF, 0xF8, 0xE1};
inline const QColor kCreditBorder{0xFF, 0xCA, 0x28};
inline const QColor kCreditText{0x8D, 0x5A, 0x00};
inline const QColor kCreditNote{0x8D, 0x6E, 0x63};

// Other marks.
inline const QColor kGold{0xF2, 0xC1, 0x4E}; // the logo's stroke, the focus ring on maroon buttons
inline const QColor kOnline{0x4C, 0xD9, 0x64};
inline const QColor kOffline{0xFF, 0x52, 0x52};
inline const QColor kPaperEdge{0xDD, 0xDD, 0xDD}; // the outline of a previewed receipt
inline const QColor kPaperRule{0x99, 0x99, 0x99}; // dotted and cut lines on a previewed receipt

// An icon from the installed icon theme, or an empty icon when the theme has none of that name.
QIcon icon(const QString& name);

// The theme icon `name` drawn in one colour (its symbolic form first when the name does not say
// which), so that icons match the accent whatever colours the theme draws them in. Empty when the
// theme has neither. Each name, colour and size is drawn once.
QIcon tintedIcon(const QString& name, const QColor& colour, int size);

// "#rrggbb" or "rgba(r, g, b, a)" for style sheets.
QString css(const QColor& color);

// `sheet` with every @name replaced by the theme colour of that name (@fieldBorder, @mutedText: a
// k-constant above without its k, first letter lower case), so that style sheets name colours by
// role as the code does.
QString sheet(QString sheet);

// The application's style sheet: the looks shared by many widgets, chosen by dynamic properties.
// A QLineEdit with field="form" (sign-in and settings), "search" (a dropdown's filter), "payment"
// (payment dialog; compact="true" for a smaller font), "dialog" (counter dialogs) or "counter"
// (the counter's input row; highlighted="true" for the one drawn as focused).
QString applicationStyleSheet();

// Installs applicationStyleSheet() on the application unless it is there already. The app does so
// at start; widgets that rely on it call it too so that they look the same wherever they are built.
void installApplicationStyleSheet();

// Sets the field property to `kind` and installs the application style sheet.
void styleField(QWidget* field, const char* kind);

} // namespace kalvory::theme
