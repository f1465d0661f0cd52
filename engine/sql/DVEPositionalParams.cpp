// The rewrite of positional "?" parameters into named ones, on the lexer's
// tokens so that a "?" inside a string or a name is left alone.
#include <string>

#include "engine/sql/DVELexer.h"

namespace dve {

namespace {

// The text between the quotes, every closing character doubled, as the
// lexer reads it back.
void AppendQuoted(std::u16string& out, const std::u16string& text, char16_t open, char16_t close) {
  out += open;
  for (char16_t c : text) {
    out += c;
    if (c == close) out += c;
  }
  out += close;
}

}  // namespace

void ConvertPositionalParamsToNamed(std::u16string_view text, std::u16string& result) {
  result.clear();
  int32_t n = -1;
  bool converted = false;
  TDVELexer lexer(text, nullptr);
  while (lexer.GetNextCommand()) {
    for (const TToken& t : lexer.CurrentCommand().Tokens) {
      switch (t.TokenType) {
        case tktParameter:
          result += u':';
          AppendQuoted(result, t.Text, u'`', u'`');
          break;
        case tktQuotedString:
          AppendQuoted(result, t.Text, u'"', u'"');
          break;
        case tktBackQuotedString:
          AppendQuoted(result, t.Text, u'`', u'`');
          break;
        case tktBracketedString:
          AppendQuoted(result, t.Text, u'[', u']');
          break;
        case tktString:
          if (t.Text == u"?") {
            ++n;
            converted = true;
            const std::string number = std::to_string(n);
            result += u":DVE_MS_Param";
            result.append(number.begin(), number.end());
            break;
          }
          result += t.Text;
          break;
        default:
          result += t.Text;
          break;
      }
      result += u' ';
    }
    result += u"; ";
  }
  if (!converted) result = text;
}

}  // namespace dve
