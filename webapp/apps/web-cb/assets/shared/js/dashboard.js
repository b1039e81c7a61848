// The dashboard page: its summary filled from dashboard/getdata (the page names itself through webcb.js).
(function () {
  "use strict";
})();
