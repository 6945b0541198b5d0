#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTranslator;
class QWidget;

namespace vandril::test {

// The build's pseudo-translation installed for as long as this lives: every
// text that went through the translation comes back between U+27E6 and
// U+27E7, accented and longer, as a wordier language would make it.
class PseudoTranslation {
public:
    PseudoTranslation();
    ~PseudoTranslation();
    PseudoTranslation(const PseudoTranslation&) = delete;
    PseudoTranslation& operator=(const PseudoTranslation&) = delete;
    [[nodiscard]] bool loaded() const { return m_translator != nullptr; }

private:
    std::unique_ptr<QTranslator> m_translator;
};

// Runs `check` in English, then again under the pseudo-translation (its
// argument says which), each run's failures marked with the language.
void inEnglishAndTranslated(const std::function<void(bool translated)>& check);

// A text that went through the translation, whatever arguments were put in.
[[nodiscard]] bool isPseudoTranslated(const QString& text);

// Each text `root` and its shown descendants say, where the user reads or
// hears it (window titles, label and button texts, placeholders, tooltips,
// accessible names and descriptions, combo box items), that did not go
// through the translation, as "where: text". Texts without words (a port, a
// version, an address, a path) are exempt, and so is any in `allowed`.
[[nodiscard]] QStringList untranslatedTexts(const QWidget* root, const QStringList& allowed = {});

// Each label and text button among `root`'s shown descendants whose text
// does not fit the room the laid-out window gives it, as "where: text": too
// narrow or too low for what it asks for, or partly outside a parent. A text
// cut short on purpose, elided with the whole of it in the tooltip, is not
// counted.
[[nodiscard]] QStringList cutOffTexts(const QWidget* root);

} // namespace vandril::test
