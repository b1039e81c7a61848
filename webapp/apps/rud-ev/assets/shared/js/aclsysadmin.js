// rud-ev's system administration page: the shared page script (/rud-ev/pxq/js/aclsysadmin.js) with
// rud-ev's parts and rules. Only rud-ev's records are changed (the server refuses others): new menu items
// begin with "RB" and new groups with "RB_", the user form offers rud-ev's groups only, a group's menu
// ids are sent with a leading comma; removals are asked in the page's question panel and the lists sort
// by their headings.
PxqSysAdmin.start({
  app: RudEv,
  home: "/rud-ev",
  tableMessage: RudEvAdmin.tableMessage,
  actionButton: RudEvAdmin.actionButton,
  askRemoval: function (what) { return RudEvAdmin.confirmIn("sa", "Remove " + what + "? This cannot be undone."); },
  menuIdPrefix: "RB",
  groupIdPrefix: "RB_",
  listRoleLead: ",",
  sortableTable: RudEvAdmin.sortableTable
});
