// Installing a wiring table's rows into the command, set option and SHow
// tables.
#include "dravik/engine/word_wiring.h"

#include "dravik/h/set_options.h"

void WireWords(const WordWiring *rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const WordWiring &r = rows[i];
        switch (r.kind) {
            case WordKind::kCommand: SetCommandHandler(r.word, r.routine); break;
            case WordKind::kSetOption: SetOptionRoutines(r.word, r.routine, r.config); break;
            case WordKind::kShowWord: SetConfigWriter(r.word, r.routine); break;
        }
    }
}
