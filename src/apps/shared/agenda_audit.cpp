#include "apps/shared/agenda_audit.h"

namespace appshared {

std::string AgendaJoin(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? "," : "") + texts[i];
  return out;
}

int AuditAgendaItem(const AgendaAuditItem& before, const AgendaAuditItem& after, const AgendaAuditTexts& texts,
                    const AgendaAuditWriter& write) {
  int written = 0;
  auto entry = [&](const std::string& oldValue, const std::string& newValue) {
    write(texts.Module, texts.Action, texts.Label, oldValue, newValue);
    ++written;
  };
  if (after.Name != before.Name) entry(before.Name, after.Name);
  const std::string leads = AgendaJoin(after.Leads), oldLeads = AgendaJoin(before.Leads);
  if (leads != oldLeads) entry(oldLeads, leads);
  if (after.RAG != before.RAG) entry(before.RAG, after.RAG);
  return written;
}

}  // namespace appshared
