/*
 * Builds the sign-in screen as one tree of Qt widgets and wires it to two controllers from the
 * registry, one for the credentials and one for the server address. Typed text reaches the
 * controllers through the field bindings, and the credential controller's signals come back to
 * redraw the password field, the LOGIN button and its spinner. The button and Return in either
 * field run the same submit step, which settles the server address before the sign-in coroutine
 * starts. The view has no members of its own: Qt parents own the widgets, and the lambdas capture
 * what they need.
 */
#include "screens/login/LoginView.h"

#include "framework/Logging.h"
#include "framework/Spawn.h"
#include "framework/ServiceRegistry.h"
#include "screens/common/BusyCircle.h"
#include "screens/common/ScreenHeaderBar.h"
#include "screens/login/LoginController.h"
#include "screens/login/ServerAddressController.h"
#include "screens/login/ServerAddressSection.h"
#include "widgets/Buttons.h"
#include "widgets/Dimensions.h"
#include "widgets/FieldBinding.h"
#include "widgets/LogoWidget.h"
#include "widgets/Theme.h"

#include <QAction>
#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kalvory {

namespace {

// The parent owns the returned field; the caller still has to put it into a layout. The minimum
// height is three times the font size, so a 16 px font gives a field at least 48 px high.
QLineEdit* makeField(const QString& name, const QString& hint, int fontPx, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    edit->setAccessibleName(hint);
    edit->setMinimumHeight(fontPx * 3);
    QFont f = edit->font();
    f.setPixelSize(fontPx);
    edit->setFont(f);
    theme::styleField(edit, "form");
    return edit;
}

} // namespace

LoginView::LoginView(ServiceRegistry& registry, QWidget* parent) : QWidget(parent) {
    auto* controller = registry.find<LoginController>();
    setObjectName(QStringLiteral("loginView"));
    // Without this flag the white Window colour set below would not be painted by this widget.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    const Dimensions& dims = screenDimensions(registry);
    // Cut to whole pixels and never below 14, so small screens stay readable: 12.8 becomes 14 and
    // 17.6 becomes 17.
    const int fontPx = qMax(14, int(dims.font16()));
    const int labelPx = qMax(14, int(dims.font14()));
    // Used as both the top and the bottom margin: a screen height of 800 gives 112 each, leaving
    // 576 between them.
    const int vertical = int(dims.screenHeight() * 0.14);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("loginScroll"));
    // Lets the content grow with the viewport, which the centring stretches below depend on; a
    // window too low for the content scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(true);
    content->setPalette(palette);
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(int(dims.width15()), vertical, int(dims.width15()), vertical);

    auto* halves = new QHBoxLayout();
    halves->setSpacing(int(dims.width15()) * 2);
    column->addStretch(1);
    column->addLayout(halves);
    column->addStretch(1);

    // Left half: the logo, 100 high.
    auto* logo = new LogoWidget(100, content, false);
    logo->setObjectName(QStringLiteral("loginLogo"));
    // The stretch factors across the row are 1, logo 0, 1, form 2 and 1, so the form gets the
    // largest share of the spare width until it reaches its maximum of 520.
    halves->addStretch(1);
    halves->addWidget(logo, 0, Qt::AlignCenter);
    halves->addStretch(1);

    // Right half.
    auto* form = new QWidget(content);
    form->setObjectName(QStringLiteral("loginForm"));
    form->setMaximumWidth(520);
    form->setMinimumWidth(320);
    auto* fields = new QVBoxLayout(form);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(8);

    auto* emailLabel = new CustomText(QStringLiteral("Email"), labelPx, form, theme::kDarkGrey);
    emailLabel->setObjectName(QStringLiteral("emailLabel"));
    auto* email = makeField(QStringLiteral("emailField"), QStringLiteral("Email"), fontPx, form);
    emailLabel->setBuddy(email);
    email->addAction(drawnIcon::mail(theme::kAccent, 20), QLineEdit::TrailingPosition);
    bindLineEdit(controller->emailController, *email);

    auto* passwordLabel = new CustomText(QStringLiteral("Password"), labelPx, form, theme::kDarkGrey);
    passwordLabel->setObjectName(QStringLiteral("passwordLabel"));
    auto* password = makeField(QStringLiteral("passwordField"), QStringLiteral("Password"), fontPx, form);
    passwordLabel->setBuddy(password);
    bindLineEdit(controller->passwordController, *password);
    auto* eye = password->addAction(QIcon(), QLineEdit::TrailingPosition);
    eye->setObjectName(QStringLiteral("passwordToggle"));
    // Echo mode, icon and texts all follow this one flag, so they cannot disagree with each other.
    const auto showHidden = [password, eye](bool hidden) {
        password->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
        eye->setIcon(drawnIcon::lock(theme::kAccent, 20, !hidden));
        eye->setText(hidden ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
        eye->setToolTip(eye->text());
    };
    // The signal is emitted only on a change, so the starting state has to be drawn by hand.
    showHidden(controller->isPasswordHidden());
    connect(eye, &QAction::triggered, controller, &LoginController::showPassword);
    // With the password field as context the connection ends with it, and the lambda cannot run on
    // a destroyed field or on its action.
    connect(controller, &LoginController::passwordHiddenChanged, password, showHidden);

    // Eight percent of the screen height but at least 40: 800 gives 64, while 450 would give 36
    // and is raised to 40.
    const int buttonHeight = qMax(40, int(dims.screenHeight() * 0.08));
    auto* login = new CustomElevatedButton(QStringLiteral("LOGIN"), QSize(0, buttonHeight), dims.radius10(), form);
    login->setObjectName(QStringLiteral("loginButton"));
    login->setFixedHeight(buttonHeight);
    QFont bf = login->font();
    bf.setPixelSize(fontPx);
    login->setFont(bf);
    auto* spinner = new BusyCircle(qMax(18, buttonHeight / 2), Qt::white, login);
    spinner->setObjectName(QStringLiteral("loginProgress"));
    spinner->hide();
    // The spinner is in no layout, so it is centred by hand, and each time anew because the button
    // has its final width only after layout: a button 400 wide and a spinner 32 wide give x = 184.
    // The button stays enabled; login() itself ignores a press while a request runs.
    const auto showLoading = [login, spinner](bool loading) {
        login->setText(loading ? QString() : QStringLiteral("LOGIN"));
        spinner->move((login->width() - spinner->width()) / 2, (login->height() - spinner->height()) / 2);
        spinner->setVisible(loading);
    };
    connect(controller, &LoginController::loadingChanged, login, showLoading);

    // The server address, collapsed under the form; signing in needs one.
    auto* serverController = registry.find<ServerAddressController>();
    auto* server = new ServerAddressSection(*serverController, fontPx, true, form);

    QPointer<LoginController> guarded(controller);
    QPointer<ServerAddressController> guardedServer(serverController);
    // The order matters: readyForSignIn() may save a newly typed address, and the sign-in must go
    // to that one. When it returns false, login() is not started. A server controller that is
    // already gone does not block the sign-in.
    const auto submit = [guarded, guardedServer] {
        if (guarded && (!guardedServer || guardedServer->readyForSignIn())) {
            spawn(guarded->login(), &lcUi); // the controller guards its own steps
        }
    };
    connect(login, &QPushButton::clicked, controller, submit);
    connect(email, &QLineEdit::returnPressed, controller, submit);
    connect(password, &QLineEdit::returnPressed, controller, submit);

    // Tab follows the order in which the widgets were created, not this one; the two agree here,
    // and a change to one should be made to the other.
    fields->addWidget(emailLabel);
    fields->addWidget(email);
    fields->addSpacing(12);
    fields->addWidget(passwordLabel);
    fields->addWidget(password);
    fields->addSpacing(24);
    fields->addWidget(login);
    fields->addSpacing(12);
    fields->addWidget(server);
    halves->addWidget(form, 2, Qt::AlignVCenter);
    halves->addStretch(1);

    // A first start asks for the server before anything else (the section takes the keyboard when
    // shown). The proxy stays the e-mail field: a proxy further down would reorder the Tab chain.
    setFocusProxy(email);
}

} // namespace kalvory
