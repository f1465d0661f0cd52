// The targets a person's addresses open: a new mail to a stored e-mail
// address and a stored web site. Stored texts are outside input, so each
// is encoded or checked before the desktop sees it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dovra {

// Letters, digits and "@.-_+" as they are, every other byte of the UTF-8
// form as "%XX": a stored "?", "&" or "#" adds no header, body or part.
std::u16string MailPercentEncoded(std::u16string_view text);

// "mailto:" + the address (every "&" removed, trimmed, every pair of
// adjacent blanks removed, then encoded) + "?subject=" + the subject
// encoded + "&Body=". An empty address gives "mailto:?subject=...".
std::u16string PersonMailTarget(std::u16string_view address, std::u16string_view subject);

// The web site as it may be opened: "www." or "http" at its start, and then
// only what OpenableWebAddress accepts ("www." gets "https://"); nullopt
// for anything else, which the caller answers with [M100020].
std::optional<std::u16string> PersonWebTarget(std::u16string_view site);

}  // namespace dovra
