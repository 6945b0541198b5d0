#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

namespace vandril::test {

// Every text in brackets, whatever its context, for as long as this lives: a
// language whose words are two characters longer than the English ones, for
// a test that cannot load the build's pseudo-translation. Unlike that one it
// cannot tell a text marked under a context other than the one it is looked
// up in.
class BracketingTranslator final : public QTranslator {
public:
    BracketingTranslator() { QCoreApplication::installTranslator(this); }
    ~BracketingTranslator() override { QCoreApplication::removeTranslator(this); }
    BracketingTranslator(const BracketingTranslator&) = delete;
    BracketingTranslator& operator=(const BracketingTranslator&) = delete;

    QString translate(const char*, const char* source, const char*, int) const override
    {
        return u'[' + QString::fromUtf8(source) + u']';
    }
    [[nodiscard]] bool isEmpty() const override { return false; }
};

} // namespace vandril::test
