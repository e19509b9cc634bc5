/*
 * Edits the scale label formats kept by the settings controller. The list widget mirrors them row
 * by row, so a row number doubles as the index handed back for editing or removing. openForm()
 * loads a format into the form, changes there refresh the preview from what typedFormat()
 * collects, and save() hands that to the controller. Saving and removing are coroutines that wait
 * for the controller, whose change signal makes showFormats() rebuild the list. m_editing tells an
 * edit from a new format, and m_saving holds off a second save or a removal while one is running.
 */
#include "screens/settings/ScaleLabelSettingsSection.h"

#include "framework/Logging.h"
#include "framework/Spawn.h"
#include "screens/settings/SettingsCards.h"
#include "screens/settings/SettingsController.h"
#include "widgets/Buttons.h"
#include "widgets/Theme.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kalvory {

namespace {

using Holds = sale::ScaleLabelFormat::Holds;

QSpinBox* digitsBox(const QString& name, const QString& accessible, int from, int to, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setAccessibleName(accessible);
    box->setRange(from, to);
    box->setMaximumWidth(120);
    return box;
}

CustomText* label(const QString& text, int fontPx, QWidget* buddy, QWidget* parent) {
    auto* l = new CustomText(text, fontPx, parent, Qt::black, QFont::Normal);
    l->setBuddy(buddy);
    return l;
}

// What a value of the format looks like and means: "01250 = 1.250 kg", "01250 = ₹12.50".
QString example(const sale::ScaleLabelFormat& f) {
    // The sample is 1250 units unless the value has too few digits for it: five digits print
    // 01250, while three digits cap it at 999, which reads 0.999 kg with 3 decimals.
    const double largest = std::pow(10.0, f.valueDigits) - 1;
    const auto units = static_cast<long long>(std::min(1250.0, largest));
    const QString printed = QStringLiteral("%1").arg(units, f.valueDigits, 10, QLatin1Char('0'));
    // Dividing by ten to the power of the decimals places the point: 1250 becomes 1.250 with 3
    // decimals and 12.50 with 2.
    const QString value =
        QString::number(static_cast<double>(units) / std::pow(10.0, f.valueDecimals), 'f', f.valueDecimals);
    return printed + QStringLiteral(" = ") +
           (f.holds == Holds::Weight ? value + QStringLiteral(" kg") : QStringLiteral("₹") + value);
}

// The first arg() fills %1 and %2 together and each later one the lowest-numbered marker left, so
// the calls have to stay in the order of the markers.
QString describe(const sale::ScaleLabelFormat& f) {
    const QString holds = f.holds == Holds::Weight ? QStringLiteral("weight") : QStringLiteral("price");
    return QStringLiteral("%1   ·   prefix %2, item code of %3 digits, %4 of %5 digits with %6 decimals (%7)")
        .arg(QString::fromStdString(sale::scaleLabelPattern(f)), QString::fromStdString(f.prefix))
        .arg(f.itemCodeDigits)
        .arg(holds)
        .arg(f.valueDigits)
        .arg(f.valueDecimals)
        .arg(example(f));
}

} // namespace

ScaleLabelSettingsSection::ScaleLabelSettingsSection(SettingsController& controller, int fontPx, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("scaleLabelSettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(settingsSectionTitle(QStringLiteral("SCALE LABELS"), fontPx, this));
    auto* body = settingsCard(this, QStringLiteral("scaleLabelCard"));
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(20, 12, 20, 12);
    inner->setSpacing(10);
    const int controlHeight = qMax(36, fontPx * 2 + 10);

    auto* hint = new CustomText(QStringLiteral("EAN-13 labels printed by the weighing scale: the prefix, the item code "
                                               "(I), then the weight or price (V) just before the check digit (C); "
                                               "digits between them (x) are not read."),
                                fontPx * 0.9, body, theme::kMutedText, QFont::Normal);
    hint->setWordWrap(true);
    inner->addWidget(hint);

    m_list = new QListWidget(body);
    m_list->setObjectName(QStringLiteral("scaleLabelList"));
    m_list->setAccessibleName(QStringLiteral("Scale label formats"));
    m_list->setMaximumHeight(fontPx * 9);
    QFont listFont = m_list->font();
    listFont.setPixelSize(fontPx);
    m_list->setFont(listFont);
    inner->addWidget(m_list);
    m_empty = new CustomText(QStringLiteral("No formats: scanned codes are looked up as barcodes only."), fontPx, body,
                             theme::kMutedText, QFont::Normal);
    m_empty->setObjectName(QStringLiteral("scaleLabelNone"));
    m_empty->setAccessibleName(m_empty->text());
    inner->addWidget(m_empty);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    m_add = new CustomOutlinedButton(QStringLiteral("Add format"), QSize(fontPx * 9, controlHeight), 10, body);
    m_add->setObjectName(QStringLiteral("scaleLabelAdd"));
    m_edit = new CustomOutlinedButton(QStringLiteral("Edit"), QSize(fontPx * 7, controlHeight), 10, body);
    m_edit->setObjectName(QStringLiteral("scaleLabelEdit"));
    m_remove =
        new CustomOutlinedButton(QStringLiteral("Remove"), QSize(fontPx * 7, controlHeight), 10, body, theme::kError);
    m_remove->setObjectName(QStringLiteral("scaleLabelRemove"));
    buttons->addWidget(m_add);
    buttons->addWidget(m_edit);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    inner->addLayout(buttons);

    // The form a format is added or edited in.
    m_form = new QFrame(body);
    m_form->setObjectName(QStringLiteral("scaleLabelForm"));
    auto* formColumn = new QVBoxLayout(m_form);
    formColumn->setContentsMargins(0, 6, 0, 0);
    m_formTitle = new CustomText(QString(), fontPx, m_form, Qt::black, QFont::DemiBold);
    formColumn->addWidget(m_formTitle);
    auto* form = new QFormLayout();
    form->setSpacing(8);
    m_prefix = new QLineEdit(m_form);
    m_prefix->setObjectName(QStringLiteral("scaleLabelPrefix"));
    m_prefix->setAccessibleName(QStringLiteral("Prefix"));
    m_prefix->setPlaceholderText(QStringLiteral("21"));
    m_prefix->setMaxLength(8);
    m_prefix->setMinimumHeight(controlHeight);
    m_prefix->setMaximumWidth(fontPx * 8);
    theme::styleField(m_prefix, "form");
    m_itemDigits = digitsBox(QStringLiteral("scaleLabelItemDigits"), QStringLiteral("Item code digits"), 1, 10, m_form);
    m_holds = new QComboBox(m_form);
    m_holds->setObjectName(QStringLiteral("scaleLabelHolds"));
    m_holds->setAccessibleName(QStringLiteral("Value"));
    // The enum value is kept as an int in the item data. openForm() finds the entry by it and
    // typedFormat() turns it back, so neither depends on the order of the entries.
    m_holds->addItem(QStringLiteral("Weight (grams with 3 decimals)"), int(Holds::Weight));
    m_holds->addItem(QStringLiteral("Price (paise with 2 decimals)"), int(Holds::Price));
    m_holds->setMaximumWidth(fontPx * 20);
    m_valueDigits = digitsBox(QStringLiteral("scaleLabelValueDigits"), QStringLiteral("Value digits"), 1, 9, m_form);
    m_decimals = digitsBox(QStringLiteral("scaleLabelDecimals"), QStringLiteral("Decimals"), 0, 9, m_form);
    form->addRow(label(QStringLiteral("Prefix"), fontPx, m_prefix, m_form), m_prefix);
    form->addRow(label(QStringLiteral("Item code digits"), fontPx, m_itemDigits, m_form), m_itemDigits);
    form->addRow(label(QStringLiteral("Value"), fontPx, m_holds, m_form), m_holds);
    form->addRow(label(QStringLiteral("Value digits"), fontPx, m_valueDigits, m_form), m_valueDigits);
    form->addRow(label(QStringLiteral("Decimals"), fontPx, m_decimals, m_form), m_decimals);
    formColumn->addLayout(form);
    m_pattern = new CustomText(QString(), fontPx, m_form, theme::kAccent, QFont::DemiBold);
    m_pattern->setObjectName(QStringLiteral("scaleLabelPattern"));
    m_pattern->setWordWrap(true);
    formColumn->addWidget(m_pattern);
    auto* formButtons = new QHBoxLayout();
    auto* save = new CustomElevatedButton(QStringLiteral("Save format"), QSize(fontPx * 9, controlHeight), 10, m_form);
    save->setObjectName(QStringLiteral("scaleLabelSave"));
    m_save = save;
    auto* cancel = new CustomOutlinedButton(QStringLiteral("Cancel"), QSize(fontPx * 7, controlHeight), 10, m_form);
    cancel->setObjectName(QStringLiteral("scaleLabelCancel"));
    formButtons->addWidget(save);
    formButtons->addWidget(cancel);
    formButtons->addStretch(1);
    formColumn->addLayout(formButtons);
    inner->addWidget(m_form);
    m_form->hide();
    // Key events not taken by the field with the focus reach the form on their way up.
    m_form->installEventFilter(this);
    column->addWidget(body);

    QPointer<ScaleLabelSettingsSection> self(this);
    connect(m_add, &QPushButton::clicked, this, [this] { openForm(std::nullopt); });
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (m_list->currentRow() >= 0) {
            openForm(m_list->currentRow());
        }
    });
    connect(m_list, &QListWidget::itemActivated, this, [this] { openForm(m_list->currentRow()); });
    connect(m_remove, &QPushButton::clicked, this, [self] {
        if (self) {
            spawn(self->removeSelected(), &lcUi);
        }
    });
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        m_edit->setEnabled(row >= 0);
        m_remove->setEnabled(row >= 0);
    });
    const auto saveTyped = [self] {
        if (self) {
            spawn(self->save(), &lcUi);
        }
    };
    connect(save, &QPushButton::clicked, this, saveTyped);
    // Enter does not pass through the save button, so disabling the button does not stop it;
    // save() checks m_saving for that.
    connect(m_prefix, &QLineEdit::returnPressed, this, saveTyped);
    connect(cancel, &QPushButton::clicked, this, &ScaleLabelSettingsSection::closeForm);
    // The usual decimals of what the value holds: grams of a kilogram, paise of a rupee.
    connect(m_holds, &QComboBox::activated, this, [this] {
        m_decimals->setValue(Holds(m_holds->currentData().toInt()) == Holds::Weight ? 3 : 2);
        // Needed although the decimals box reports its own changes: going from weight to price
        // with 2 decimals already set changes no number, yet the unit shown has to change.
        showPattern();
    });
    connect(m_prefix, &QLineEdit::textChanged, this, &ScaleLabelSettingsSection::showPattern);
    for (QSpinBox* box : {m_itemDigits, m_valueDigits, m_decimals}) {
        connect(box, &QSpinBox::valueChanged, this, &ScaleLabelSettingsSection::showPattern);
    }
    connect(&controller, &SettingsController::scaleLabelFormatsChanged, this, &ScaleLabelSettingsSection::showFormats);
    showFormats();
}

// Keeps the selection by position, not by format: after row 1 is removed, the format that moved up
// into row 1 is the selected one.
void ScaleLabelSettingsSection::showFormats() {
    const int was = m_list->currentRow();
    const auto formats = m_controller.scaleLabelFormats();
    // With the list's signals blocked the currentRowChanged handler does not run, so Edit and
    // Remove are set by hand at the end.
    QSignalBlocker quiet(m_list);
    m_list->clear();
    for (const sale::ScaleLabelFormat& f : formats) {
        auto* row = new QListWidgetItem(describe(f), m_list);
        row->setData(Qt::AccessibleTextRole, row->text());
    }
    m_list->setVisible(!formats.empty());
    m_empty->setVisible(formats.empty());
    if (!formats.empty()) {
        // std::clamp() needs limits in order, hence the check for an empty list. Removing the last
        // of three formats gives clamp(2, 0, 1) = 1, and with no earlier selection -1 becomes 0.
        m_list->setCurrentRow(std::clamp(was, 0, static_cast<int>(formats.size()) - 1));
    }
    m_edit->setEnabled(m_list->currentRow() >= 0);
    m_remove->setEnabled(m_list->currentRow() >= 0);
}

// Without a row the form starts from a default-constructed format and m_editing is empty, which
// save() passes on as a new entry. A row outside the controller's current list opens nothing.
void ScaleLabelSettingsSection::openForm(std::optional<int> row) {
    const auto formats = m_controller.scaleLabelFormats();
    if (row && (*row < 0 || static_cast<std::size_t>(*row) >= formats.size())) {
        return;
    }
    m_editing = row;
    const sale::ScaleLabelFormat f = row ? formats[static_cast<std::size_t>(*row)] : sale::ScaleLabelFormat();
    m_formTitle->setText(row ? QStringLiteral("Edit format") : QStringLiteral("New format"));
    m_prefix->setText(QString::fromStdString(f.prefix));
    m_itemDigits->setValue(f.itemCodeDigits);
    m_holds->setCurrentIndex(m_holds->findData(int(f.holds)));
    m_valueDigits->setValue(f.valueDigits);
    m_decimals->setValue(f.valueDecimals);
    // The setters signal only a real change, and selecting an entry in m_holds from code triggers
    // no refresh, so the preview is brought up to date once the fields are filled.
    showPattern();
    m_form->show();
    m_prefix->setFocus(Qt::OtherFocusReason);
    m_prefix->selectAll();
}

bool ScaleLabelSettingsSection::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_form && m_form->isVisible() &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Claimed before the screen's Escape shortcut sees it; the key press then closes the form.
        event->accept();
        // One Escape arrives twice, first as ShortcutOverride and then as KeyPress. Closing on the
        // first would hide the form, and the key press would no longer be caught here.
        if (event->type() == QEvent::KeyPress) {
            closeForm();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Typed values are left in the hidden form, as openForm() refills each field. The focus goes to
// the list, or to the Add button when the list is hidden for want of formats.
void ScaleLabelSettingsSection::closeForm() {
    m_form->hide();
    m_editing.reset();
    (m_list->isVisible() ? static_cast<QWidget*>(m_list) : m_add)->setFocus(Qt::OtherFocusReason);
}

// Returns what the form holds without judging it: showPattern() checks it for the preview, and
// save() goes by the controller's answer.
sale::ScaleLabelFormat ScaleLabelSettingsSection::typedFormat() const {
    sale::ScaleLabelFormat f;
    f.prefix = m_prefix->text().trimmed().toStdString();
    f.itemCodeDigits = m_itemDigits->value();
    f.holds = Holds(m_holds->currentData().toInt());
    f.valueDigits = m_valueDigits->value();
    f.valueDecimals = m_decimals->value();
    return f;
}

// One line carries either the problem or the description, told apart by colour; the accessible
// name is updated along with the text.
void ScaleLabelSettingsSection::showPattern() {
    const sale::ScaleLabelFormat f = typedFormat();
    const auto problem = sale::scaleLabelFormatProblem(f);
    const QString text = problem ? QString::fromStdString(*problem) : describe(f);
    m_pattern->setText(text);
    m_pattern->setAccessibleName(text);
    QPalette p = m_pattern->palette();
    p.setColor(QPalette::WindowText, problem ? theme::kError : theme::kAccent);
    m_pattern->setPalette(p);
}

// The user can still cancel, type or leave the screen during the wait, so what is needed later is
// taken beforehand and the section is checked afterwards.
QCoro::Task<> ScaleLabelSettingsSection::save() {
    if (m_saving) {
        co_return;
    }
    QPointer<ScaleLabelSettingsSection> self(this);
    m_saving = true;
    m_save->setEnabled(false); // until the list is on disk
    // Copied because closeForm() can clear m_editing during the wait, and the row to select has to
    // be known after it.
    const std::optional<int> index = m_editing;
    auto saved = m_controller.saveScaleLabelFormat(index, typedFormat());
    const bool ok = co_await std::move(saved);
    // The guard is a local in the coroutine's own frame, so it can be read after the section is
    // gone, when the members cannot.
    if (!self) {
        co_return;
    }
    m_saving = false;
    m_save->setEnabled(true);
    if (!ok) {
        m_prefix->setFocus(Qt::OtherFocusReason); // the reason is shown: correct and save again
        co_return;
    }
    closeForm();
    // An edited format is selected in its old row. A new one is taken to be in the last row, which
    // relies on the list having been rebuilt by now with that format at the end.
    m_list->setCurrentRow(index ? *index : m_list->count() - 1);
}

// Refused during a save, since taking out a row could shift the index that the save is working
// with.
QCoro::Task<> ScaleLabelSettingsSection::removeSelected() {
    const int row = m_list->currentRow();
    if (row < 0 || m_saving) {
        co_return;
    }
    if (m_editing) {
        closeForm(); // the row it edits may be the one going, or move up
    }
    auto removed = m_controller.removeScaleLabelFormat(row);
    // No member is used after the wait, so unlike in save() no guard is needed; the list follows
    // the controller's change signal.
    co_await std::move(removed);
}

} // namespace kalvory
