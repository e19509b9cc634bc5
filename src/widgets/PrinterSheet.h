#pragma once

#include "printing/PrinterDialogs.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QFrame;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace kalvory {

class Dimensions;

// The "Select Printer" sheet: risen over the lower 65 % of the window, a round close button, the
// title and one row per printer (icon, name, address below). Arrows and Enter (or a click) choose a
// row; Escape, the close button or a click outside the sheet close it without a choice.
class PrinterSheet final : public QWidget {
    Q_OBJECT
public:
    // Codes finished() sends besides a row.
    static constexpr int kClosed = -1;
    static constexpr int kPreview = -2;
    static constexpr int kNetwork = -3;

    PrinterSheet(const QList<PrinterChoice>& printers, const Dimensions& dimensions, QWidget& window,
                 bool offerPreview = false);

    // Shows the sheet over `window` and answers the chosen row, or std::nullopt when it was closed.
    static QCoro::Task<std::optional<int>> choose(QWidget& window, const Dimensions& dimensions,
                                                  QList<PrinterChoice> printers);
    // The same, with the network printer field and (when `offerPreview`) the "Preview" button.
    static QCoro::Task<PrinterSheetAnswer> ask(QWidget& window, const Dimensions& dimensions,
                                               QList<PrinterChoice> printers, bool offerPreview);

    // The network printer address typed, as it stood when "Add" was pressed.
    QString networkAddress() const { return m_address; }

Q_SIGNALS:
    // Once: the row chosen, or one of the codes above.
    void finished(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void fitToWindow();
    void finish(int row);

    QWidget& m_window;
    QFrame* m_card = nullptr;
    QListWidget* m_list = nullptr;
    QToolButton* m_close = nullptr;
    QLineEdit* m_networkField = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_preview = nullptr;
    QString m_address;
    bool m_finished = false;
};

} // namespace kalvory
