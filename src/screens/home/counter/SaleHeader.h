#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kalvory {

class Dialogs;
class HomeController;
class LocalStorageService;
class LogoWidget;
class Router;

// The counter's header: the logo (or the way out of an edit), the company's name and the screen's
// title, and the buttons to the sync screen, the history and logout (hidden while editing).
class SaleHeader final : public QWidget {
    Q_OBJECT
public:
    SaleHeader(HomeController& controller, LocalStorageService& storage, Router& router, Dialogs& dialogs,
               QWidget* parent = nullptr);

    QString companyName() const;
    QString title() const;
    // Reads the editing state and the stored company again.
    void redraw();

private:
    void askToCancelEdit();

    QPointer<HomeController> m_controller;
    LocalStorageService& m_storage;
    QPointer<Router> m_router;
    Dialogs& m_dialogs;
    LogoWidget* m_logo = nullptr;
    QPushButton* m_cancelEdit = nullptr;
    QLabel* m_company = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_buttons = nullptr;
};

} // namespace kalvory
