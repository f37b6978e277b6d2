// A Qt Test program that ends with status 0 before every case ran: half way (HALVORA_END=halfway)
// or by skipping everything at its start (HALVORA_END=skip-all). Its CTest runs must fail
// (cmake/test-programs.cmake).
#include <QTest>

#include <cstdlib>

class EndsEarlyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("HALVORA_END") == QStringLiteral("skip-all"))
            QSKIP("skipping every case");
    }
    void first() {}
    void endsTheProgram()
    {
        if (qEnvironmentVariable("HALVORA_END") == QStringLiteral("halfway"))
            std::exit(0);
    }
    void last() {}
};

QTEST_GUILESS_MAIN(EndsEarlyTest)
#include "ends_early_qtest.moc"
