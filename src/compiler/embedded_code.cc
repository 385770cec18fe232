#include "compiler/embedded_code.h"

namespace tavelle {

markdown::EsmCheckResult checkEsm(std::string_view text) {
  (void)text;
  return markdown::EsmOk{};
}

}  // namespace tavelle
