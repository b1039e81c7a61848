// The quick settings of a role form's rights table, shared by the applications' role forms: the presets
// "Read everything", "Administer everything" and "No rights" over every row, and "All"/"None" on one row.
// A row is a <tr data-access> of the table body; its rights are its check boxes with a data-right name
// ("Read", or a scope and a right such as "Global.Read"). "Read" sets the boxes whose right is Read and
// those marked data-with-read (a row's "Visible", say); "all" sets every box, "none" clears every box.
// Radio buttons (a landing page) are left as they are.
(function () {
  "use strict";
  function rightOf(box) {
    var name = box.getAttribute("data-right") || "";
    return name.slice(name.lastIndexOf(".") + 1);
  }
  function setRow(tr, how) {
    Array.prototype.forEach.call(tr.querySelectorAll("input[type=checkbox][data-right]"), function (b) {
      b.checked = how === "all" ||
        (how === "read" && (rightOf(b) === "Read" || b.hasAttribute("data-with-read")));
    });
  }
  function setEveryRow(body, how) {
    Array.prototype.forEach.call(body.querySelectorAll("tr[data-access]"), function (tr) { setRow(tr, how); });
  }
  // Binds the preset buttons (the ids of "Read everything", "Administer everything" and "No rights") to
  // the rows of the table body.
  function bindPresets(body, ids) {
    [[ids.read, "read"], [ids.admin, "all"], [ids.none, "none"]].forEach(function (p) {
      var b = p[0] && document.getElementById(p[0]);
      if (b) b.addEventListener("click", function () { setEveryRow(body, p[1]); });
    });
  }
  // The cell of a row's "All" and "None" buttons; label names the row for a screen reader.
  function rowButtons(tr, label) {
    var td = document.createElement("td");
    td.className = "actions";
    [["All", "all", "Every right on "], ["None", "none", "No right on "]].forEach(function (a) {
      var b = document.createElement("button");
      b.type = "button";
      b.className = "button button-quiet button-small";
      b.textContent = a[0];
      b.setAttribute("aria-label", a[2] + label);
      b.addEventListener("click", function () { setRow(tr, a[1]); });
      td.appendChild(b);
    });
    return td;
  }
  window.PxqRights = { setRow: setRow, setEveryRow: setEveryRow, bindPresets: bindPresets, rowButtons: rowButtons };
})();
