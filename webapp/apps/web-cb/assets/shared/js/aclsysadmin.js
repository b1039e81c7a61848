// web-cb's system administration page: the shared page script (/web-cb/pxq/js/aclsysadmin.js) with
// web-cb's parts: removals are asked with the browser's confirmation, ids take any form.
PxqSysAdmin.start({
  app: WebCb,
  home: "/web-cb",
  tableMessage: WebCb.tableMessage,
  askRemoval: WebCb.confirmRemoval
});
