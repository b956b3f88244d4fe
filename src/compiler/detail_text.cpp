/*
 * Builds the detail of a compile diagnostic from a fixed table of English and Italian patterns.
 * The Detail value picks the row, the language picks the column, and the caller's values then fill
 * the row's "{}" places from left to right. Nothing ties a row to its enumerator but its position,
 * so the table and the enum in the header must change together. The result is a string of its own,
 * in DOS text when the values are DOS text too.
 */
#include "compiler/detail_text.h"

#include <array>

namespace kinetor::compiler {
namespace {

// Both patterns of a row take the same values in the same order, as a place has no name or number:
// a translation that needs another word order must still keep the order of its "{}" places.
struct Texts {
  std::string_view english;
  // Also \x95 o grave and \x82 e acute. A hex escape takes in every hex digit behind it, so a
  // letter from a to f or a digit must not follow one directly; in these texts a blank or the
  // closing quote ends it.
  std::string_view italian;  // code page 437: \x85 a grave, \x8A e grave, \x97 u grave
};

// One row a Detail, in its order.
constexpr std::array<Texts, static_cast<std::size_t>(Detail::WarningsAreErrors) + 1> kTexts = {{
    {"not a usable file name", "non \x8A un nome di file utilizzabile"},
    {"missing", "non c'\x8A"},
    {"a directory", "\x8A una cartella"},
    {"read-only", "\x8A di sola lettura"},
    {"{} bytes long, needs {}", "lungo {} byte, ne servono {}"},
    {"cannot be opened", "non si pu\x95 aprire"},
    {"cannot be created", "non si pu\x95 creare"},
    {"cannot be positioned", "non si pu\x95 posizionare"},
    {"cannot be read", "non si pu\x95 leggere"},
    {"no title line", "manca la riga del titolo"},
    {"no format line", "manca la riga del formato"},
    {"an empty line", "una riga vuota"},
    {"{}: not LARGE, MEDIUM or SMALL", "{}: non \x8A LARGE, MEDIUM o SMALL"},
    {" (a line without a line end loses its last character)",
     " (una riga senza fine riga perde il suo ultimo carattere)"},
    {"the image list has no end line", "l'elenco delle immagini non ha la riga finale"},
    {"more than {} screen files", "pi\x97 di {} file di schermo"},
    {"a screen file name of {} characters, at most {} fit",
     "un nome di file di schermo di {} caratteri, ne entrano al massimo {}"},
    {"the sequence has no end line", "la sequenza non ha la riga finale"},
    {"delay must be {} to {}", "il ritardo va da {} a {}"},
    {"E stands alone", "E va da sola"},
    {"[ stands alone", "[ va da sola"},
    {"a loop is already open", "un ciclo \x8A gi\x85 aperto"},
    {"no loop is open", "nessun ciclo \x8A aperto"},
    {"loop count must not be 0", "il numero di ripetizioni non pu\x95 essere 0"},
    {"a loop end needs its count, ]1 to ]65535", "la fine di un ciclo vuole le ripetizioni, da ]1 a ]65535"},
    {"frame numbers start at 1", "i numeri dei fotogrammi partono da 1"},
    {"no screen files listed, so no frame numbers", "nessun file di schermo elencato, quindi nessun fotogramma"},
    {"frame beyond the limit of {}", "fotogramma oltre il limite di {}"},
    {"not a frame number or command", "non \x8A un numero di fotogramma n\x82 un comando"},
    {"sequence longer than {} words", "sequenza pi\x97 lunga di {} parole"},
    {"no memory for the 64000-byte screen buffer", "manca la memoria per i 64000 byte di uno schermo"},
    {"cannot be put in place", "non si pu\x95 mettere al suo posto"},
    {"writing failed at byte {} (disk full?)", "scrittura fallita al byte {} (disco pieno?)"},
    {"no such file", "file inesistente"},
    {"not a regular file", "non \x8A un file regolare"},
    {"too many open files", "troppi file aperti"},
    {"the same file as the script {}", "lo stesso file dello script {}"},
    {"the same file as the screen file {}", "lo stesso file del file di schermo {}"},
    {"permission denied", "permesso negato"},
    {"writing failed at byte {}: {}", "scrittura fallita al byte {}: {}"},
    {"disk full", "disco pieno"},
    {"file too large", "file troppo grande"},
    {"{}: only {} is read, the rest of the token is not: tokens are separated by blanks",
     "{}: si legge solo {}, il resto della parola no: le parole sono separate da spazi"},
    {"more tokens read only in part from here on: {}",
     "altre parole lette solo in parte da qui in poi: {}"},
    {"[: the loop is never closed: its body plays once, to the end of the sequence",
     "[: il ciclo non si chiude mai: il suo corpo si vede una volta, fino alla fine della sequenza"},
    {"the title has {} characters: the KX file keeps the first {}, \"{}\"",
     "il titolo ha {} caratteri: il file KX tiene i primi {}, \"{}\""},
    {"the author has {} characters: the KX file keeps the first {}, \"{}\"",
     "l'autore ha {} caratteri: il file KX tiene i primi {}, \"{}\""},
    {"a NUL byte ends the line's text", "un byte NUL chiude il testo della riga"},
    {": the {} bytes behind it are not read", ": i {} byte dopo di esso non si leggono"},
    {"; the text loses its last character in place of its line end",
     "; il testo perde il suo ultimo carattere al posto del fine riga"},
    {"{}: its palette differs from the one of {}, which the KX file holds for every screen",
     "{}: la sua tavolozza \x8A diversa da quella di {}, che il file KX tiene per ogni schermo"},
    {"write the name without .SCI", "scrivere il nome senza .SCI"},
    {"commands are capital letters: E, D", "i comandi sono lettere maiuscole: E, D"},
    {"write {}", "scrivere {}"},
    {"frames go from 1 to {}: {} screen files are listed, and {} puts {} on a screen",
     "i fotogrammi vanno da 1 a {}: sono elencati {} file di schermo, e {} ne mette {} per schermo"},
    {"frames go from 1 to {}: one screen file is listed, and {} puts {} on a screen",
     "i fotogrammi vanno da 1 a {}: \x8A elencato un solo file di schermo, e {} ne mette {} per schermo"},
    {"--werror makes the warnings errors: {} is not written",
     "--werror rende errori gli avvertimenti: {} non viene scritto"},
}};

}  // namespace

// The cast enum value is the index, with no range check, so `detail` must be one of the
// enumerators. Any language but Italian gives English. The values are only read during the call,
// so views of temporaries such as std::to_string results will do.
std::string detailText(Language language, Detail detail, std::initializer_list<std::string_view> values) {
  const Texts& texts = kTexts[static_cast<std::size_t>(detail)];
  std::string_view pattern = language == Language::Italian ? texts.italian : texts.english;
  std::string out;
  const std::string_view* value = values.begin();
  // Each round copies the text before the next "{}", then a value, and drops both from the
  // pattern. For "{} bytes long, needs {}" with 100 and 64000, the first round gives "100", the
  // second adds " bytes long, needs 64000", and nothing is left over. Only the pattern is
  // searched, so a "{}" inside a value, say from a quoted script token, stays as it is.
  for (std::size_t at; (at = pattern.find("{}")) != std::string_view::npos; pattern.remove_prefix(at + 2)) {
    out += pattern.substr(0, at);
    // With too few values the remaining places vanish from the text; values beyond the last place
    // are ignored.
    if (value != values.end()) out += *value++;
  }
  // What follows the last place, or the whole pattern when it has none.
  out += pattern;
  return out;
}

}  // namespace kinetor::compiler
