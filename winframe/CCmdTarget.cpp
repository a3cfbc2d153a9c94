/*
 * Finds the handler row for a window message by walking a chain of message maps from the most
 * derived class to the base. The first match wins, so a derived row hides its base's.
 */
#include "CCmdTarget.h"

const MessageMap CCmdTarget::kMessageMap = {nullptr, nullptr, 0};

const MessageMap* CCmdTarget::GetMessageMap() const { return &kMessageMap; }

const MessageMapEntry* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
  for (const MessageMap* map = GetMessageMap(); map != nullptr; map = map->base) {
    for (size_t i = 0; i < map->count; ++i) {
      const MessageMapEntry& entry = map->entries[i];
      if (entry.message != message) continue;
      if ((message == WM_COMMAND || message == WM_NOTIFY) && (entry.code != code || entry.id != id)) continue;
      return &entry;
    }
  }
  return nullptr;
}
