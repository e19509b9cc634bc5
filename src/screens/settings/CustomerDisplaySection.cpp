/*
 * Puts a checkbox and a list of screens in front of the choice held by the settings controller.
 * fillScreens() rebuilds the list from that stored choice and the attached screens, at
 * construction and again when a screen comes or goes. User changes travel the other way through
 * store(), which writes both values together. The widgets get their first values before any signal
 * is connected, so opening the section writes nothing back.
 */
#include "screens/settings/CustomerDisplaySection.h"

#include "screens/settings/SettingsCards.h"
#include "screens/settings/SettingsController.h"
#include "widgets/Buttons.h"
#include "widgets/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

namespace kalvory {

namespace {
const QString kAnyScreen = QStringLiteral("Any screen but the counter's");
}

CustomerDisplaySection::CustomerDisplaySection(SettingsController& controller, int fontPx, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("customerDisplaySettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(settingsSectionTitle(QStringLiteral("CUSTOMER DISPLAY"), fontPx, this));

    auto* card = settingsCard(this, QStringLiteral("customerDisplayCard"));
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(20, 12, 20, 12);
    m_on = new QCheckBox(QStringLiteral("Show the bill to the customer on a second screen"), card);
    m_on->setObjectName(QStringLiteral("customerDisplayOn"));
    m_on->setAccessibleName(m_on->text());
    m_screen = new QComboBox(card);
    m_screen->setObjectName(QStringLiteral("customerDisplayScreen"));
    m_screen->setAccessibleName(QStringLiteral("Customer display screen"));
    auto* screenLabel = new CustomText(QStringLiteral("Screen"), fontPx, card, Qt::black, QFont::Normal);
    screenLabel->setBuddy(m_screen);
    auto* row = new QHBoxLayout;
    row->addWidget(screenLabel);
    row->addWidget(m_screen, 1);
    inside->addWidget(m_on);
    inside->addLayout(row);
    column->addWidget(card);

    const CustomerDisplayChoice choice = controller.customerDisplay();
    m_on->setChecked(choice.on);
    fillScreens();
    m_screen->setEnabled(choice.on);
    connect(m_on, &QCheckBox::toggled, this, [this](bool on) {
        m_screen->setEnabled(on);
        store();
    });
    // activated fires for a pick by the user, not for clear() or setCurrentIndex(), so refilling
    // the list does not store the entries it passes through.
    connect(m_screen, &QComboBox::activated, this, &CustomerDisplaySection::store);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::screenAdded, this, &CustomerDisplaySection::fillScreens);
        connect(app, &QGuiApplication::screenRemoved, this, [this] {
            // Still listed while its removal is announced.
            QMetaObject::invokeMethod(this, &CustomerDisplaySection::fillScreens, Qt::QueuedConnection);
        });
    }
}

// Takes the choice from the controller rather than from the combo box, because clear() drops the
// current entry.
void CustomerDisplaySection::fillScreens() {
    const QString chosen = m_controller.customerDisplay().screen;
    m_screen->clear();
    m_screen->addItem(kAnyScreen, QString());
    bool listed = chosen.isEmpty();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QString name = screen->name();
        // The name is the key that gets stored, so a nameless screen cannot be offered, and of two
        // with the same name the first stands for both.
        if (name.isEmpty() || m_screen->findData(name) >= 0) {
            continue;
        }
        const QSize size = screen->size();
        // Shown as "HDMI-1 (1920 × 1080)", while the item data keeps the bare name that store()
        // saves and findData() matches.
        m_screen->addItem(QStringLiteral("%1 (%2 × %3)").arg(name).arg(size.width()).arg(size.height()), name);
        listed = listed || name == chosen;
    }
    if (!listed) {
        m_screen->addItem(QStringLiteral("%1 (not connected)").arg(chosen), chosen);
    }
    m_screen->setCurrentIndex(qMax(0, m_screen->findData(chosen)));
}

// The screen is passed on even with the box off, so switching the display off keeps the choice.
void CustomerDisplaySection::store() {
    m_controller.setCustomerDisplay({m_on->isChecked(), m_screen->currentData().toString()});
}

} // namespace kalvory
