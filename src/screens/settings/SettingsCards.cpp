/*
 * Builds the two widgets that give the sections of the settings page a common look, a framed card
 * and its heading.
 */
#include "screens/settings/SettingsCards.h"

#include "widgets/Buttons.h"
#include "widgets/Theme.h"

#include <QFont>
#include <QFrame>

namespace kalvory {

QFrame* settingsCard(QWidget* parent, const QString& name) {
    auto* card = new QFrame(parent);
    card->setObjectName(name);
    // The #name selector keeps border and background on this frame; a bare QFrame rule would also
    // style labels placed inside it.
    card->setStyleSheet(theme::sheet(
        QStringLiteral("QFrame#%1 { background: white; border: 1px solid @border; border-radius: 12px; }").arg(name)));
    return card;
}

CustomText* settingsSectionTitle(const QString& text, int fontPx, QWidget* parent) {
    auto* title = new CustomText(text, fontPx * 0.9, parent, theme::kMutedText, QFont::Bold);
    QFont f = title->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    title->setFont(f);
    title->setContentsMargins(4, 6, 0, 0);
    return title;
}

} // namespace kalvory
