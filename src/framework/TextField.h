#pragma once

#include <QObject>
#include <QString>

namespace kalvory {

// The model of one text field, owned by a controller. The controller sets text and read-only state
// through it; the view mirrors it into its QLineEdit and reports typing back.
class TextField final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly NOTIFY readOnlyChanged)
public:
    explicit TextField(QObject* parent = nullptr) : QObject(parent) {}

    QString text() const { return m_text; }
    // Changes the text from the program (the view follows; `edited` is not emitted).
    void setText(const QString& text) {
        if (text == m_text) {
            return;
        }
        m_text = text;
        Q_EMIT textChanged(m_text);
    }
    void clear() { setText(QString()); }

    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) {
        if (readOnly == m_readOnly) {
            return;
        }
        m_readOnly = readOnly;
        Q_EMIT readOnlyChanged(m_readOnly);
    }

    // Asks the view to select the whole text (e.g. so the next keystroke replaces it).
    void selectAll() { Q_EMIT selectAllRequested(); }

    // Called by the view when the user typed: updates the text and tells the controller.
    void userEdited(const QString& text) {
        const bool changed = text != m_text;
        m_text = text;
        if (changed) {
            Q_EMIT textChanged(m_text);
        }
        Q_EMIT edited(m_text);
    }

Q_SIGNALS:
    void textChanged(const QString& text);
    void edited(const QString& text);
    void readOnlyChanged(bool readOnly);
    void selectAllRequested();

private:
    QString m_text;
    bool m_readOnly = false;
};

// A focus handle owned by a controller: the controller asks for focus, the view that holds the
// matching widget gives it and reports whether it has it.
class FocusHandle final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasFocus READ hasFocus NOTIFY focusChanged)
public:
    explicit FocusHandle(QObject* parent = nullptr) : QObject(parent) {}

    bool hasFocus() const { return m_hasFocus; }
    void requestFocus() { Q_EMIT focusRequested(); }
    void unfocus() { Q_EMIT unfocusRequested(); }

    // Called by the view.
    void setHasFocus(bool hasFocus) {
        if (hasFocus == m_hasFocus) {
            return;
        }
        m_hasFocus = hasFocus;
        Q_EMIT focusChanged(m_hasFocus);
    }

Q_SIGNALS:
    void focusRequested();
    void unfocusRequested();
    void focusChanged(bool hasFocus);

private:
    bool m_hasFocus = false;
};

} // namespace kalvory
