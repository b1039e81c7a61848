// The JSON answers of the dashboard's large screens live in the shared library of the business
// applications (apps/shared/answer_json.h); duv-ev's code names them here.
#pragma once

#include "apps/shared/answer_json.h"

namespace duvev::controllers {

using appshared::JsonAnswerEntry;
using appshared::JsonAnswerPieces;
using appshared::JsonItemWriter;
using appshared::JsonItemWriterMaker;
using appshared::JsonListsInParts;
using appshared::JsonListText;
using appshared::JsonOfFullShape;
using appshared::JsonOfValue;
using appshared::JsonPieces;
using appshared::JsonPiecesAnswer;

}  // namespace duvev::controllers
