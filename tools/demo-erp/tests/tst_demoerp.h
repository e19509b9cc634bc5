#pragma once

#include <QObject>

// The slots are defined in tst_demoerp.cpp; the declaration lives here because moc cannot read
// the raw JSON strings of the test bodies.
class TestDemoErp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void checkDigits();
    void catalogueIsDeterministicAndWellFormed();
    void signInAndTokens();
    void productPages();
    void uploadsAreRecordedAsSent();
    void anInvoiceNumberIsAcceptedOnce();
    void faults_data();
    void faults();
    void delayedAnswer();
    void executablePrintsItsPort();
};
