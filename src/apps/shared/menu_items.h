// The menu administration's rule for a saved menu item, as the business applications keep it: what a
// save copies from the form onto the item. Icon, groups and applications are never copied; the item
// keeps its own (a new one has none). One rule for both versions of the access control's item
// (acl::v1::Access, acl::v2::Access): the caller includes its version's records.
// Header only (the applications link the access control themselves); stateless.
#pragma once

namespace appshared {

template <class AccessT>
inline void CopyMenuEdits(const AccessT& in, AccessT& item) {
  item.ParentId = in.ParentId;
  item.ID = in.ID;
  item.Title = in.Title;
  item.Url = in.Url;
  item.Index = in.Index;
  item.Enable = in.Enable;
  item.Category = in.Category;
  item.SpecialAccess1 = in.SpecialAccess1;
  item.SpecialAccess2 = in.SpecialAccess2;
  item.SpecialAccess3 = in.SpecialAccess3;
  item.SpecialAccess4 = in.SpecialAccess4;
}

}  // namespace appshared
