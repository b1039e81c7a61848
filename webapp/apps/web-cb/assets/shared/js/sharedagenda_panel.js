// The dashboard's "Shared agenda" panel (view dashboard/sharedagenda.html): the shared panel script
// (/web-cb/pxq/js/sharedagenda.js) with web-cb's parts. The agenda items by category and business driver
// come from /web-cb/sharedagenda/getdata; when the page allows updates (data-agenda-update="1" on the
// panel's frame) each item's name, status and leads are editable, an item is added to a driver or
// removed, and "Save the agenda" posts the whole agenda to /web-cb/sharedagenda/save, each item with its
// driver's name and its place. Needs WebCb (webcb.js). The panel marks itself data-loaded="1" once the
// agenda (or its failure) is shown.
(function () {
  "use strict";
  var W = window.WebCb;
  var panel = document.getElementById("panel-sharedagenda");
  if (!W || !panel || !window.PxqAgenda) return;
  var frame = panel.closest(".agenda-frame");
  PxqAgenda.start({
    app: W,
    editable: !!frame && frame.getAttribute("data-agenda-update") === "1",
    tableMessage: W.tableMessage,
    statusView: function (td, word) {
      if (word === "red" || word === "amber" || word === "green")
        td.appendChild(W.el("span", word.charAt(0).toUpperCase() + word.slice(1), { "class": "rag rag-" + word }));
    },
    // The stored driver name first: an item keeps the name it was saved under.
    driverName: function (item, names) { return item.BusinessDriverName || names[item.BDId] || item.BDId || ""; },
    savedItem: function (fields, entry) {
      fields.BusinessDriverName = entry.driverName;
      fields.Seq = entry.seq;
      fields.IsDeleted = false;
      return fields;
    },
    loadedMark: "1"
  });
})();
