// Request records shared by the document routes, read from JSON bodies.
#pragma once

#include "backend/document/document_payloads.h"
#include "common/json_text.h"

namespace quorlin::backend {

// Both throw RequestError naming the field when the body doesn't fit the record.
DocumentPayload parse_document_payload(const Json& body);
DocumentSavePathPayload parse_document_save_path_payload(const Json& body);

}  // namespace quorlin::backend
